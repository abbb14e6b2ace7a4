/*
 * Renders three tonal sounds, keys, 808 bass and pad, each into freshly allocated sample vectors.
 * Every renderer turns a MIDI note into a frequency, advances its oscillators frame by frame,
 * shapes them with an envelope and scales the result to a fixed peak at the end. Keys and pad read
 * wavetables built from harmonic amplitudes, while the 808 computes its sines directly. Filter
 * states and phases carry over from one frame to the next, so frames must be computed in order.
 */
#include "audio/TonalSynthesis.h"

#include <array>
#include <vector>

#include "audio/Wavetable.h"
#include "platform/Assert.h"

namespace corvatune::synthesis {
namespace {

// ---- keys ----

Wavetable brightKeysTable(int harmonicCount) {
    // Even harmonics are weakened to 0.75 and all fall off slightly faster than 1/k: the first
    // three come to 1, about 0.36 and about 0.32. Entry k − 1 holds harmonic k.
    std::vector<float> amplitudes(static_cast<std::size_t>(harmonicCount));
    for (int k = 1; k <= harmonicCount; ++k) {
        const float weight = (k % 2 == 1) ? 1.0f : 0.75f;
        amplitudes[static_cast<std::size_t>(k - 1)] = weight / std::pow(static_cast<float>(k), 1.05f);
    }
    return Wavetable::fromHarmonics(amplitudes);
}

Wavetable mellowKeysTable() {
    constexpr std::array<float, 4> kHarmonics = {1.0f, 0.38f, 0.14f, 0.05f};
    return Wavetable::fromHarmonics(kHarmonics);
}

// Attack over 3 ms, a decay toward a 0.16 sustain until 0.6 s, then a squared 0.2 s release from
// the level reached there (0.29003152).
float keysEnvelope(float t) {
    // The pieces meet without a jump: the attack ends at 1 and the decay starts at 0.84 + 0.16 =
    // 1. The release constant is the decay's value at 0.6 s, so it must be worked out again
    // whenever the decay changes.
    if (t < 0.003f) return quarterSineAttack(t, 0.003f);
    if (t <= 0.6f) return 0.84f * std::exp(-(t - 0.003f) / 0.32f) + 0.16f;
    return squaredRelease(0.29003152f, t, 0.6f, 0.2f);
}

// One of the two detuned keys voices: oscillator, one-pole low-pass (about 7.5 kHz), saturation.
struct KeysVoice {
    TableOscillator oscillator;
    // The coefficient is 1 − exp(−2π · 7,500 / 44,100), so it holds for this sample rate only.
    OnePole lowPass{0.6565002f};

    float next(const Wavetable& bright, const Wavetable& mellow, float envelope, float bell, float crossfade) {
        // The phase counts cycles from 0 to 1 and moves before the read. One subtraction is enough
        // to wrap it as long as the increment stays below 1.
        oscillator.phase += oscillator.increment;
        if (oscillator.phase >= 1.0f) oscillator.phase -= 1.0f;
        const float b = bright.read(oscillator.phase);
        const float m = mellow.read(oscillator.phase);
        // As `crossfade` falls from 1 to 0 the tone passes from the bright table to the mellow
        // one. The envelope comes before the filter and the tanh, so louder moments are also more
        // saturated.
        const float input = envelope * (bell + crossfade * b + (1.0f - crossfade) * m * 1.1f);
        return std::tanh(1.1f * lowPass.smooth(input));
    }
};

// ---- 808 ----

float bassHeldEnvelope(float t) {
    // Has no release of its own; `render808` adds it from the level held at the note's end.
    if (t < 0.003f) return quarterSineAttack(t, 0.003f);
    return 0.7f * std::exp(-(t - 0.003f) / 0.55f) + 0.3f;
}

// ---- pad ----

// Attack over 0.55 s, a slow settle from 1 toward 0.85, and a squared release over the last 0.9 s.
class PadEnvelope {
public:
    // A 4 s pad starts its release at 3.1 s; one shorter than 1.4 s starts it at 0.5 s, still
    // within the attack. The level is taken from `held` at that moment, so the release joins on
    // without a jump. `releaseStart_` must stay declared before `releaseLevel_`, which is computed
    // from it.
    explicit PadEnvelope(float seconds)
        : releaseStart_(std::max(seconds - 0.9f, 0.5f)), releaseLevel_(held(releaseStart_)) {}

    float at(float t) const {
        if (t <= releaseStart_) return held(t);
        return squaredRelease(releaseLevel_, t, releaseStart_, 0.9f);
    }

private:
    static float held(float t) {
        if (t < 0.55f) return quarterSineAttack(t, 0.55f);
        return 0.85f + 0.14999998f * std::exp(-(t - 0.55f) / 1.2f);
    }

    float releaseStart_;
    float releaseLevel_;
};

// Two-stage one-pole low-pass whose cut-off sweeps between 300 and 1,200 Hz with a slow LFO.
struct SweptLowPass {
    float lfoOffset;
    float stage1 = 0.0f;
    float stage2 = 0.0f;

    float next(float mix, float t) {
        // 0.94247776 rad/s is 0.15 Hz, one sweep in about 6.7 s.
        const float lfo = std::sin(0.94247776f * t + lfoOffset);
        const float cutoff = 750.0f + 450.0f * lfo;
        // Recomputed each frame because the cut-off moves: about 0.042 at 300 Hz and 0.157 at
        // 1,200 Hz.
        const float k = 1.0f - std::exp(-kTwoPi * cutoff / kSampleRate);
        stage1 = stage1 + k * (0.1f * mix - stage1);
        stage2 = stage2 + k * (stage1 - stage2);
        return stage2;
    }
};

Wavetable padTable() {
    constexpr std::array<float, 8> kHarmonics = {1.0f, 0.55f, 0.42f, 0.22f, 0.2f, 0.09f, 0.05f, 0.05f};
    return Wavetable::fromHarmonics(kHarmonics);
}

}  // namespace

// Keeps the top harmonic near or below 16 kHz to avoid aliasing. Note 81 (880 Hz) gets 18,
// reaching 15,840 Hz; note 69 would get 36 and is held to 28. The minimum of 4 can pass 16 kHz on
// very high notes.
int keysHarmonicCount(int midi) {
    const float count = 16000.0f / midiFrequency(midi);
    return static_cast<int>(std::clamp(count, 4.0f, 28.0f));
}

SampleChannels renderKeys(int midi) {
    const float f0 = midiFrequency(midi);
    const Wavetable bright = brightKeysTable(keysHarmonicCount(midi));
    const Wavetable mellow = mellowKeysTable();
    // The two voices lie about 3 cents below and above the note, so they beat slowly against each
    // other.
    KeysVoice low{{f0 * 0.99827f / kSampleRate}};
    KeysVoice high{{f0 * 1.00173f / kSampleRate}};
    SampleChannels channels(2, SampleChannel(kKeysFrames, 0.0f));
    for (std::size_t i = 0; i < kKeysFrames; ++i) {
        const float t = frameTime(i);
        const float crossfade = std::exp(-t / 0.2f);
        // The ratio 3.51 is not a whole number, which makes the partial sound like a bell. It
        // fades with a 70 ms time constant.
        const float bell = 0.16f * std::sin(f0 * kTwoPi * 3.51f * t) * std::exp(-t / 0.07f);
        const float envelope = keysEnvelope(t);
        const float y0 = low.next(bright, mellow, envelope, bell, crossfade);
        const float y1 = high.next(bright, mellow, envelope, bell, crossfade);
        // Each voice leans to one side, three to one, which gives the stereo width.
        channels[0][i] = 0.75f * y0 + 0.25f * y1;
        channels[1][i] = 0.25f * y0 + 0.75f * y1;
    }
    normalisePeak(channels, 0.8f);
    return channels;
}

SampleChannel render808(int midi, float seconds) {
    CORVATUNE_ASSERT(std::isfinite(seconds) && seconds >= 0.0f && seconds <= 60.0f, "808 length out of range");
    const float f0 = midiFrequency(midi);
    // The 0.06 s on top holds the release: 0.5 s makes about 24,696 frames.
    const auto frames = static_cast<std::size_t>((seconds + 0.06f) * kSampleRate);
    const float releaseLevel = bassHeldEnvelope(seconds);
    SampleChannel samples(frames, 0.0f);
    // The fixed seed gives the same noise on every render.
    NoiseSource noise(5);
    float phase = 0.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        const float t = frameTime(i);
        const float pitchEnvelope = std::exp(-t / 0.016f);
        // The pitch starts at 2.1 times the note and drops with a 16 ms time constant. Adding up
        // the phase, rather than multiplying the frequency by t, keeps the wave continuous while
        // the pitch moves.
        phase = phase + f0 * kTwoPi * (1.0f + 1.1f * pitchEnvelope) / kSampleRate;
        const float a = t <= seconds ? bassHeldEnvelope(t) : squaredRelease(releaseLevel, t, seconds, 0.06f);
        // The drive follows the envelope, so the tone gets cleaner as the note decays; the second
        // term adds a quiet octave.
        const float body = std::tanh(2.4f * a * std::sin(phase)) + 0.12f * a * std::sin(2.0f * phase);
        // 5,654.8667 rad/s is a 900 Hz sine, gone within a few milliseconds.
        const float click = 0.33f * std::sin(5654.8667f * t) * std::exp(-t / 0.002f);
        const float n = noise.next();
        const float noiseBurst = 0.15f * n * std::exp(-t / 0.0015f);
        samples[i] = click + noiseBurst + 0.85f * body;
    }
    // The noise burst is at full strength in frame 0; these 13 frames, about 0.3 ms, bring the
    // start to zero.
    fadeIn(samples, std::min<std::size_t>(frames, 13));
    normalisePeak(samples, 0.92f);
    return samples;
}

SampleChannels renderPad(std::span<const int> chord, float seconds) {
    CORVATUNE_ASSERT(std::isfinite(seconds) && seconds >= 0.0f && seconds <= 60.0f, "pad length out of range");
    const auto frames = static_cast<std::size_t>(seconds * kSampleRate);
    const Wavetable table = padTable();
    // Notes beyond `kPadVoices` are ignored; an empty chord renders silence.
    const std::size_t voices = std::min(chord.size(), kPadVoices);
    std::array<TableOscillator, kPadVoices> flat{};
    std::array<TableOscillator, kPadVoices> sharp{};
    for (std::size_t v = 0; v < voices; ++v) {
        const float f = midiFrequency(chord[v]);
        // Each note sounds twice, about 6 cents flat and 6 cents sharp.
        flat[v].increment = f * 0.9965f / kSampleRate;
        sharp[v].increment = f * 1.0035f / kSampleRate;
    }
    const PadEnvelope envelope(seconds);
    SweptLowPass leftFilter{0.0f};
    // The right sweep runs 0.9 rad ahead of the left, so the two sides do not brighten together.
    SweptLowPass rightFilter{0.9f};
    SampleChannels channels(2, SampleChannel(frames, 0.0f));
    for (std::size_t i = 0; i < frames; ++i) {
        const float t = frameTime(i);
        float a = 0.0f;
        float b = 0.0f;
        for (std::size_t v = 0; v < voices; ++v) {
            a += flat[v].next(table);
            b += sharp[v].next(table);
        }
        const float level = envelope.at(t);
        // The flat voices lean left and the sharp ones right. The envelope is applied after the
        // filter, so it does not disturb the filter's state.
        channels[0][i] = level * leftFilter.next(0.8f * a + 0.45f * b, t);
        channels[1][i] = level * rightFilter.next(0.45f * a + 0.8f * b, t);
    }
    normalisePeak(channels, 0.7f);
    return channels;
}

}  // namespace corvatune::synthesis
