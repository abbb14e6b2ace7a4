#include "midi/MidiScore.h"

#include <algorithm>
#include <cmath>

namespace corvatune {
namespace {

/// Drift of the file's clock from the music's beyond which a step's tempo pays it back even
/// though the step length did not change.
constexpr double kMaxDriftMicros = 250;
/// Steps closer than this to where the last one ended follow it without a rest.
constexpr double kJoinSeconds = 1e-3;
constexpr std::int64_t kMaxTempo = 0xFFFFFF;
constexpr double kMaxRests = 16.0 * 1024;

std::int64_t microsPerQuarter(double micros) {
    return std::clamp<std::int64_t>(std::llround(micros), 1, kMaxTempo);
}

// Note-offs of notes that began earlier come before note-ons at the same tick; a note-off of a
// note that began at that very tick comes after them.
int orderAtTick(const auto& pending) {
    if (pending.on) return 1;
    return pending.onTick == pending.tick ? 2 : 0;
}

void sortPending(auto& pending) {
    std::sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (orderAtTick(a) != orderAtTick(b)) return orderAtTick(a) < orderAtTick(b);
        return a.sequence < b.sequence;
    });
}

}  // namespace

int minorKeySharps(int rootPC) {
    const int relativeMajor = ((rootPC % 12) + 12 + 3) % 12;
    const int sharps = (7 * relativeMajor) % 12;
    return sharps > 6 ? sharps - 12 : sharps;
}

void MidiScore::stepBegins(const ScoreStep& step) {
    if (!std::isfinite(step.time) || !(step.duration > 0)) return;
    if (!current_) {
        beginFile(step);
    } else {
        const std::int64_t tick = placeStep(step);
        commitBefore(tick - kTicksPerStep);
    }
    followKey(step.rootPC, steps_ == 0 ? 0 : current_->tick);
    ++steps_;
}

MidiScore::MidiScore() {
    for (std::size_t i = 0; i < tracks_.size(); ++i) tracks_[i].committed.addName(0, kMidiTracks[i].name);
    const std::uint8_t fourFour[] = {4, 2, 24, 8};
    tempoTrack_.addMeta(0, 0x58, fourFour);
}

void MidiScore::beginFile(const ScoreStep& step) {
    const std::int64_t tick = kTicksPerBar + kTicksPerStep * (step.stepInBar % 16);
    const double secondsPerTick = step.duration / kTicksPerStep;
    origin_ = step.time - static_cast<double>(tick) * secondsPerTick;
    tempo_ = microsPerQuarter(step.duration * 4e6);
    writeTempo(0, tempo_);
    fileMicros_ = static_cast<double>(tempo_) * static_cast<double>(tick) / kTicksPerQuarter;
    previous_ = Segment{0, origin_, secondsPerTick};
    current_ = Segment{tick, step.time, secondsPerTick};
    stepSeconds_ = step.duration;
    stepInBar_ = step.stepInBar;
}

// Where the new step goes: right after the current one, or, after a gap, at its place in the
// bar behind rests that last the gap.
std::int64_t MidiScore::placeStep(const ScoreStep& step) {
    const std::int64_t stepEnd = current_->tick + kTicksPerStep;
    fileMicros_ += static_cast<double>(tempo_) * kTicksPerStep / kTicksPerQuarter;
    const double gap = step.time - (current_->time + stepSeconds_);
    const bool follows = (stepInBar_ + 1) % 16 == step.stepInBar % 16;
    std::int64_t tick = stepEnd;
    bool rest = false;
    if (gap > kJoinSeconds || (!follows && gap > 0)) {
        // About as many rests as steps would have fitted, within what a delta time can hold; past
        // that (a pause of many hours) the rests slow down instead.
        const double rests = std::clamp(std::round(gap / step.duration), 1.0, kMaxRests);
        tick += kTicksPerStep * static_cast<std::int64_t>(rests);
        while ((tick / kTicksPerStep) % 16 != step.stepInBar % 16) tick += kTicksPerStep;
        const double restMicros = (step.time - origin_) * 1e6 - fileMicros_;
        const std::int64_t restTempo =
            microsPerQuarter(restMicros * kTicksPerQuarter / static_cast<double>(tick - stepEnd));
        writeTempo(stepEnd, restTempo);
        fileMicros_ += static_cast<double>(restTempo) * static_cast<double>(tick - stepEnd) / kTicksPerQuarter;
        previous_ = Segment{stepEnd, current_->time + stepSeconds_,
                            (step.time - current_->time - stepSeconds_) / static_cast<double>(tick - stepEnd)};
        rest = true;
    } else {
        previous_ = *current_;
    }
    setStepTempo(step, tick, rest);
    current_ = Segment{tick, step.time, step.duration / kTicksPerStep};
    stepSeconds_ = step.duration;
    stepInBar_ = step.stepInBar;
    return tick;
}

// The step's tempo: kept while the step length stays (to the microsecond a quarter), else the one
// that brings the file's clock back to the music's at the step's end.
void MidiScore::setStepTempo(const ScoreStep& step, std::int64_t tick, bool afterRest) {
    const double drift = fileMicros_ - (step.time - origin_) * 1e6;
    const std::int64_t wanted = microsPerQuarter(4 * (step.duration * 1e6 - drift));
    std::int64_t tempo = tempo_;
    if (std::fabs(drift) > kMaxDriftMicros) {
        tempo = wanted;
        correcting_ = true;
    } else if (microsPerQuarter(4e6 * step.duration) != microsPerQuarter(4e6 * stepSeconds_) || correcting_ ||
               afterRest) {
        tempo = wanted;
        correcting_ = false;
    }
    if (tempo != tempo_ || afterRest) writeTempo(tick, tempo);
    tempo_ = tempo;
}

void MidiScore::writeTempo(std::int64_t tick, std::int64_t micros) {
    const std::uint8_t data[] = {static_cast<std::uint8_t>(micros >> 16), static_cast<std::uint8_t>(micros >> 8),
                                 static_cast<std::uint8_t>(micros)};
    tempoTrack_.addMeta(tick, 0x51, data);
}

void MidiScore::followKey(int rootPC, std::int64_t tick) {
    if (rootPC_ == rootPC) return;
    rootPC_ = rootPC;
    const std::uint8_t data[] = {static_cast<std::uint8_t>(static_cast<std::int8_t>(minorKeySharps(rootPC))), 1};
    tempoTrack_.addMeta(tick, 0x59, data);
}

std::int64_t MidiScore::tickAt(double time) const {
    const Segment& segment = time >= current_->time ? *current_ : previous_;
    const double ticks = (time - segment.time) / segment.secondsPerTick;
    return std::max<std::int64_t>(segment.tick, segment.tick + std::llround(std::isfinite(ticks) ? ticks : 0.0));
}

void MidiScore::hit(const ScoreHit& hit) {
    if (!current_ || !std::isfinite(hit.time)) return;
    const MidiSoundInfo& info = midiSoundInfo(hit.sound.kind);
    const MidiTrackInfo& track = midiTrackInfo(info.track);
    const std::int64_t on = tickAt(hit.time);
    std::int64_t length = kTicksPerStep;
    if (info.length != MidiLength::sixteenth) {
        const double ticks = midiNoteSeconds(hit, stepSeconds_) / current_->secondsPerTick;
        length = std::max<std::int64_t>(1, std::llround(std::isfinite(ticks) ? ticks : 1.0));
    }
    const int velocity = midiVelocity(hit.velocity);
    for (const int note : midiNotes(hit.sound)) {
        addNote(tracks_[static_cast<std::size_t>(info.track)], track.channel, note, velocity, on, on + length);
    }
}

void MidiScore::addNote(NoteTrack& track, int channel, int note, int velocity, std::int64_t on, std::int64_t off) {
    for (PendingNote& other : track.pending) {
        if (other.note != note) continue;
        if (!other.on && other.onTick <= on && other.tick > on) other.tick = on;  // it ends where this begins
        if (other.on && other.tick > on) off = std::min(off, other.tick);        // a later one ends this
    }
    const auto status = static_cast<std::uint8_t>(channel - 1);
    const auto key = static_cast<std::uint8_t>(std::clamp(note, 0, 127));
    track.pending.push_back({on, sequence_++, true, note, on, {static_cast<std::uint8_t>(0x90 | status), key,
                                                                static_cast<std::uint8_t>(velocity)}});
    track.pending.push_back({off, sequence_++, false, note, on, {static_cast<std::uint8_t>(0x80 | status), key, 64}});
}

void MidiScore::commitBefore(std::int64_t tick) {
    for (NoteTrack& track : tracks_) {
        sortPending(track.pending);
        const auto firstLater = std::find_if(track.pending.begin(), track.pending.end(),
                                             [tick](const PendingNote& pending) { return pending.tick >= tick; });
        for (auto it = track.pending.begin(); it != firstLater; ++it) track.committed.add(it->tick, it->bytes);
        track.pending.erase(track.pending.begin(), firstLater);
    }
}

MidiBytes MidiScore::fileBytes() const {
    std::vector<MidiTrackBytes> tracks = {tempoTrack_};
    for (const NoteTrack& track : tracks_) {
        MidiTrackBytes bytes = track.committed;
        std::vector<PendingNote> pending = track.pending;
        sortPending(pending);
        for (const PendingNote& note : pending) bytes.add(note.tick, note.bytes);
        tracks.push_back(std::move(bytes));
    }
    return standardMidiFile(kTicksPerQuarter, tracks);
}

}  // namespace corvatune
