#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "midi/MidiMapping.h"
#include "midi/StandardMidiFile.h"
#include "music/ScoreListener.h"

namespace corvatune {

/// Turns the score into a Standard MIDI File (format 1, 480 ticks a quarter): a tempo track and
/// the note tracks of MidiMapping. A step is a sixteenth (120 ticks); the file opens with one
/// empty bar at the first step's tempo, so that hits a little before the first step fit and
/// downbeats fall on bar lines. The tempo track follows the steps: a tempo event wherever the
/// step length changes, chosen so that the file's own clock stays within a fraction of a
/// millisecond of the music's; a pause or a skip between steps becomes rests up to the step's
/// place in the bar, timed to the gap. A hit is placed by its time within its step. A note that
/// starts while the same note still sounds on its channel ends the earlier one.
///
/// Events stay pending until their place is certain (a step back from the latest step), so the
/// file can be taken at any moment: `fileBytes` ends the notes still sounding at their lengths.
/// The same score always gives the same bytes.
///
/// Thread-safety: one thread at a time (the recorder serialises its callers).
class MidiScore final : public ScoreListener {
public:
    static constexpr int kTicksPerQuarter = 480;
    static constexpr int kTicksPerStep = 120;
    static constexpr int kTicksPerBar = 16 * kTicksPerStep;

    /// A file without steps yet: the track names and 4/4.
    MidiScore();

    void stepBegins(const ScoreStep& step) override;
    void hit(const ScoreHit& hit) override;

    /// The whole file as of now.
    MidiBytes fileBytes() const;
    /// Steps begun so far.
    std::int64_t steps() const { return steps_; }

private:
    /// A stretch of the tempo map: from `tick` on, a tick lasts `secondsPerTick` (host clock).
    struct Segment {
        std::int64_t tick;
        double time;
        double secondsPerTick;
    };
    struct PendingNote {
        std::int64_t tick;
        std::uint64_t sequence;
        bool on;
        int note;
        std::int64_t onTick;  ///< for a note-off: where its note began
        std::array<std::uint8_t, 3> bytes;
    };
    struct NoteTrack {
        MidiTrackBytes committed;
        std::vector<PendingNote> pending;
    };

    void beginFile(const ScoreStep& step);
    std::int64_t placeStep(const ScoreStep& step);
    void setStepTempo(const ScoreStep& step, std::int64_t tick, bool afterRest);
    void writeTempo(std::int64_t tick, std::int64_t microsPerQuarter);
    void followKey(int rootPC, std::int64_t tick);
    std::int64_t tickAt(double time) const;
    void addNote(NoteTrack& track, int channel, int note, int velocity, std::int64_t on, std::int64_t off);
    void commitBefore(std::int64_t tick);

    MidiTrackBytes tempoTrack_;
    std::array<NoteTrack, kMidiTracks.size()> tracks_;
    std::optional<Segment> current_;
    Segment previous_{0, 0, 1};
    double stepSeconds_ = 0;
    int stepInBar_ = 0;
    double origin_ = 0;        ///< host-clock seconds at tick 0
    double fileMicros_ = 0;    ///< the file's own time at the current step, in microseconds
    std::int64_t tempo_ = 0;   ///< microseconds a quarter, in effect from the current step
    bool correcting_ = false;  ///< the current tempo pays back drift and differs from the step's
    std::optional<int> rootPC_;
    std::uint64_t sequence_ = 0;
    std::int64_t steps_ = 0;
};

/// The key signature of the minor key on `rootPC`: sharps (positive) or flats (negative), −6 … 6.
int minorKeySharps(int rootPC);

}  // namespace corvatune
