// The six voices every step runs: kick, bass, snare and claps, hats, melody keys and the pad.
// Every chance is one draw from `rng_`, in a fixed order, so equal inputs give equal music; a
// test whose precondition fails draws nothing.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "audio/SoundLibrary.h"
#include "audio/SynthControl.h"
#include "music/Conductor.h"
#include "music/LiveState.h"
#include "music/Music.h"
#include "music/StepFigures.h"
#include "platform/HostClock.h"

namespace corvatune {
namespace {

// A weight of 1 always plays, 0 never does, and those between scale the chance of a kick.
// `bassLengthInSteps()` reads the same table, so changing it also changes the bass lengths.
constexpr std::array<double, 16> kKickPattern = {1.0, 0, 0,   0.3, 0, 0,    0.5, 0.15,
                                                 0,   0, 1.0, 0.2, 0, 0.35, 0.2, 0.4};
// Step 8 is zero because `playSnares()` handles the main snare there separately.
constexpr std::array<double, 16> kGhostWeight = {0, 0, 0, 0.25, 0, 0.12, 0, 0, 0, 0, 0, 0.3, 0, 0, 0.22, 0.3};
constexpr std::array<double, 16> kLeadWeights = {1.0, 0.3, 0.55, 0.3, 0.8, 0.3, 0.55, 0.3,
                                                 0.9, 0.3, 0.55, 0.3, 0.8, 0.3, 0.55, 0.5};

bool isOneOf(int step, std::initializer_list<int> steps) {
    return std::find(steps.begin(), steps.end(), step) != steps.end();
}

// Steps until the next kick strong enough to end a bass note (8 when none comes within the bar).
int bassLengthInSteps(int step) {
    for (int k = 1; k <= 7; ++k) {
        // Steps 0, 6 and 10 reach the threshold. The modulo carries the search into the next bar:
        // from step 3 the result is 3, from step 10 it is 6.
        if (kKickPattern[(step + k) % 16] >= 0.45) return k;
    }
    return 8;
}

// Harmonies that would clash with the first note: seconds, the tritone and sevenths.
bool clashes(int interval) { return isOneOf(interval % 12, {1, 2, 6, 10, 11}); }

}  // namespace

// The sound's row says which pool plays it and which lane lights up and mutes it.
void Conductor::scheduleSound(const SoundKey& sound, double time, double velocity, int step) {
    const SharedPcmBuffer buffer = library_->sound(sound);
    const Voice voice = soundInfo(sound.kind).pool;
    const Instrument instrument = soundInfo(sound.kind).lane;
    // Muting is applied here, after the voices have made their draws, so it does not shift the
    // random sequence for the other voices.
    if (muted_.count(instrument) != 0) return;
    const float v = static_cast<float>(std::min(velocity, 1.0));
    engine_.schedule(voice, buffer, v, HostClock::toNanos(time));
    if (score_ != nullptr) {
        const double seconds = buffer ? buffer->frameLength() / buffer->format().sampleRate : 0.0;
        score_->hit(ScoreHit{voice, sound, v, time, seconds});
    }
    live_.push(VisualEvent{time + visualLatency_, VisualEvent::Hit{instrument, step, v}});
}

// The order of the voices is the order of their draws; swapping two of them would change the music
// that follows from the same seed.
void Conductor::playVoices(const StepFigures& f) {
    double kickWeight = 0;
    const bool kickSounded = playKick(f, kickWeight);
    bool bassFollows = false;
    // `kickWeight` is 1 only on the certain kicks, which the bass follows more often than the
    // chance ones.
    if (kickSounded) bassFollows = rng_.nextDouble() < (kickWeight >= 1 ? 0.92 : 0.7);
    playBass(f, bassFollows, kickWeight);
    playSnares(f);
    playHats(f);
    playMelody(f);
    playPad(f);
}

// Returns whether the kick falls on this step, even when it is muted, so the bass line stays the
// same. `w` is set on every path because `playBass()` reads it in any case.
bool Conductor::playKick(const StepFigures& f, double& w) {
    w = kKickPattern[f.step];
    double v = 0;
    if (w >= 1) {
        v = 0.55 + 0.45 * f.load;
    } else if (w > 0) {
        // At load 0.5 and weight 0.5 the chance is (0.625 + 0.15) * 0.5, about 0.39.
        if (rng_.nextDouble() >= (1.25 * f.load + 0.15) * w) return false;
        v = static_cast<float>(0.55 + 0.45 * f.load) * 0.78f;
    } else {
        return false;
    }
    if (muted_.count(Instrument::kick) == 0) {
        scheduleSound(SoundKey::drum(SoundKind::kick), f.t, v, f.step);
        // A harder kick ducks deeper: 0.44 at velocity 0.55 and 0.62 at full velocity. A muted
        // kick does not duck at all.
        engine_.duck(f.t, static_cast<float>(0.22 + 0.4 * std::min(v, 1.0)));
    }
    return true;
}

void Conductor::playBass(const StepFigures& f, bool followsKick, double w) {
    bool sounds = followsKick;
    // On these steps a busy machine can bring in the bass without a kick. The draw is made only if
    // the note does not already follow the kick.
    if (!sounds && isOneOf(f.step, {3, 7, 13, 15}) && f.bassDrive > 0.5) {
        sounds = rng_.nextDouble() < 0.32 * f.bassDrive;
    }
    if (!sounds) return;
    int note = Music::bassNote(rootPC_, f.chordIndex);
    // Where the kick is certain the bass keeps the chord's own note; elsewhere it may move. A
    // drive of 0.5 gives a chance of 0.16.
    if (w < 1 && f.bassDrive > 0.4 && rng_.nextDouble() < 0.8 * (f.bassDrive - 0.3)) {
        const auto moves = Music::bassMoves(f.chordIndex);
        const double u = rng_.nextDouble();
        // Above a drive of 0.7 all four moves are open, otherwise just the first two. With `u` at
        // 0.9 the index is 3 or 1.
        const int count = f.bassDrive > 0.7 ? 4 : 2;
        note += moves[static_cast<std::size_t>(u * count)];
    }
    // The factor 0.96 ends the note just before the next strong kick: from step 0, with steps of
    // 0.125 s, it lasts 0.72 s and not 0.75 s.
    const double seconds = f.stepDur * bassLengthInSteps(f.step) * 0.96;
    scheduleSound(SoundKey::bass(note, seconds), f.t, 0.6 + 0.4 * f.bassDrive, f.step);
}

void Conductor::playSnares(const StepFigures& f) {
    if (f.step == 8) {
        const double v = 0.66 + 0.34 * f.ram;
        scheduleSound(SoundKey::drum(SoundKind::snare), f.t, v, f.step);
        if (f.ram > 0.22) scheduleSound(SoundKey::drum(SoundKind::clap), f.t + 0.002, 0.85 * v, f.step);
        return;
    }
    const double ghost = kGhostWeight[f.step];
    // The weight is tested first, so a step without a ghost note draws nothing.
    if (ghost > 0 && rng_.nextDouble() < ghost * std::pow(f.ram, 1.3) * 1.7) {
        scheduleSound(SoundKey::drum(SoundKind::snare), f.t, 0.26 + 0.14 * f.ram, f.step);
    }
    // A fill closes every fourth bar. Its snare velocity climbs from 0.35 at step 12 to 0.71 at
    // step 15, and the last two steps may add a clap half a step later.
    if (f.bar % 4 == 3 && f.step >= 12 && f.ram > 0.35 && rng_.nextDouble() < 0.45 + 0.5 * f.ram) {
        scheduleSound(SoundKey::drum(SoundKind::snare), f.t, 0.35 + 0.12 * (f.step - 12), f.step);
        if (f.step >= 14) {
            scheduleSound(SoundKey::drum(SoundKind::clap), f.t + 0.5 * f.stepDur, 0.5, f.step);
        }
    }
}

void Conductor::playHats(const StepFigures& f) {
    const double accent = f.step % 4 == 0 ? 0.85 : (f.step % 2 == 0 ? 0.62 : 0.42);
    const float base = static_cast<float>(0.72 + 0.28 * f.ram);
    // Drawn on every step, before the branches, even where the value goes unused, as on steps 6
    // and 14.
    const double j = rng_.nextDouble();
    const float jitter = (static_cast<float>(2 * j) - 1.0f) * 0.002f;

    // The open hat has these steps to itself: no closed hat sounds here, even when the draw fails.
    if (f.step == 6 || f.step == 14) {
        if (rng_.nextDouble() < 0.65 * f.ram) {
            scheduleSound(SoundKey::drum(SoundKind::openHat), f.t, 0.7f * base, f.step);
        }
        return;
    }
    if (isOneOf(f.step, {7, 11, 13, 15}) && f.ram > 0.15) {
        // This can exceed 1, for instance 1.36 with both figures at 1 in a fourth bar, and the
        // roll is then certain. A failed draw falls through to the single hat below, which draws
        // again.
        const double p = (f.bar % 4 == 3 ? 1.7 : 0.8) * (0.45 * f.ram + 0.35 * f.activity);
        if (rng_.nextDouble() < p) {
            static constexpr std::array<int, 3> kLongRolls = {3, 4, 6};
            static constexpr std::array<int, 2> kShortRolls = {2, 3};
            // The length comes from `rngAdapter_`, which has its own seed, so choosing it does not
            // advance `rng_`.
            const int length = f.ram > 0.6 ? kLongRolls[uniformBelow(rngAdapter_, kLongRolls.size())]
                                           : kShortRolls[uniformBelow(rngAdapter_, kShortRolls.size())];
            for (int i = 0; i < length; ++i) {
                // A roll grows louder: with three hits the factors are 0.32, 0.545 and 0.77. The
                // `std::max` keeps the divisor above zero.
                const double v = base * (0.32 + 0.45 * i / (std::max(length, 2) - 1));
                scheduleSound(SoundKey::drum(SoundKind::closedHat), f.t + f.stepDur * i / length, v, f.step);
            }
            return;
        }
    }
    // Even steps sound with a chance of 0.6 to 1.0, odd ones with 0.06 to 0.78, rising with
    // `f.ram`.
    const double p = f.step % 2 == 0 ? 0.6 + 0.4 * f.ram : 0.06 + 0.72 * std::pow(f.ram, 1.2);
    if (rng_.nextDouble() >= p) return;
    const SoundKind kind = f.step % 4 == 0 ? SoundKind::closedHat2 : SoundKind::closedHat;
    scheduleSound(SoundKey::drum(kind), f.t + jitter, accent * base, f.step);
}

void Conductor::playMelody(const StepFigures& f) {
    const double act = CoreRoles::activity(f.loads, roles_.melodyCores);
    if (act <= 0.06) return;
    const double w = kLeadWeights[f.step];
    if (rng_.nextDouble() >= std::min(0.9 * act * w, 0.9)) return;

    std::array<double, 8> level{};
    for (int c : roles_.melodyCores) {
        if (c >= static_cast<int>(f.loads.size())) continue;
        // Cores that share a key do not add up; the busiest one sets its level.
        if (const auto key = roles_.keyOfCore[c]) level[*key] = std::max(level[*key], f.loads[c]);
    }
    const auto keyNotes = Music::melodyNotes(rootPC_, scale_);
    const std::vector<int> keys(keyNotes.begin(), keyNotes.end());
    std::set<int> chordPCs;
    for (int note : Music::chordNotes(rootPC_, f.chordIndex)) chordPCs.insert(note % 12);
    const bool strong = f.step % 4 == 0;

    const std::optional<int> first = pickKey(level, keys, chordPCs, strong, std::nullopt);
    if (!first) return;
    const float q = static_cast<float>(0.7 + 0.3 * w) * static_cast<float>(0.35 + 0.55 * level[*first]);
    playKey(*first, keys[*first], q, f);
    // Set before the second pick, so the harmony is weighted by its distance from the note just
    // played. The second key is not remembered.
    lastMelodyKey_ = *first;

    // With `act` and `w` both at 1, a second note comes with a chance of 0.44.
    if (act > 0.55 && rng_.nextDouble() < 0.8 * (act - 0.45) * w) {
        if (const auto second = pickKey(level, keys, chordPCs, strong, first)) {
            playKey(*second, keys[*second], 0.7f * q, f);
        }
    }
}

// Weighted choice of a key: louder keys, nearby keys and (on the beat) chord tones are favoured.
// With `harmonyWith`, the first note and every key that would clash with it are excluded.
std::optional<int> Conductor::pickKey(const std::array<double, 8>& level, const std::vector<int>& keys,
                                      const std::set<int>& chordPCs, bool strong, std::optional<int> harmonyWith) {
    std::array<double, 8> weight{};
    double sum = 0;
    for (int i = 0; i < 8; ++i) {
        if (level[i] <= 0.08) continue;
        if (harmonyWith && (i == *harmonyWith || clashes(std::abs(keys[i] - keys[*harmonyWith])))) continue;
        double wi = level[i] * level[i];
        // A key two places from the last one has its weight halved; the same key keeps its full
        // weight.
        if (lastMelodyKey_) wi /= 1 + 0.5 * std::abs(i - *lastMelodyKey_);
        if (strong && chordPCs.count(keys[i] % 12) != 0) wi *= 2.5;
        weight[i] = wi;
        sum += wi;
    }
    if (sum <= 0) return std::nullopt;
    // With weights 0.2 and 0.6 and a draw of 0.5, `r` starts at 0.4, falls to 0.2 at the first key
    // and below zero at the second, which is chosen.
    double r = sum * rng_.nextDouble();
    int highest = -1;
    for (int i = 0; i < 8; ++i) {
        if (weight[i] <= 0) continue;
        highest = i;
        r -= weight[i];
        if (r <= 0) return i;
    }
    // Rounding can leave `r` just above zero after the last key; the highest key with a weight is
    // then used. A positive sum guarantees there is one.
    return highest;
}

void Conductor::playKey(int key, int note, float velocity, const StepFigures& f) {
    // Core events go straight to `live_` and bypass the mute test in `scheduleSound()`, so they
    // need their own.
    if (muted_.count(Instrument::keys) == 0) {
        for (int c : roles_.melodyCores) {
            if (roles_.keyOfCore[c] == key) live_.push(VisualEvent{f.t + visualLatency_, VisualEvent::Core{c, velocity}});
        }
    }
    scheduleSound(SoundKey::lead(note), f.t, velocity, f.step);
}

void Conductor::playPad(const StepFigures& f) {
    const double seconds = 32 * f.stepDur + 0.6;  // two bars and a tail
    if (f.step == 4 && f.bar % 2 == 1) {
        // This must name the chord that `measureStep()` will reach 12 steps later: in bar 1 it
        // gives chord 1, in bar 7 it wraps to chord 0.
        const int next = static_cast<int>(((f.bar + 1) / 2) % 4);
        library_->preparePad(Music::chordNotes(rootPC_, next), seconds);
    }
    if (f.step == 0 && f.bar % 2 == 0) {
        const auto chord = Music::chordNotes(rootPC_, f.chordIndex);
        scheduleSound(SoundKey::pad({chord.begin(), chord.end()}, seconds), f.t, 0.55 + 0.35 * f.energy,
                      f.step);
    }
}

}  // namespace corvatune
