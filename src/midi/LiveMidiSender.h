#pragma once

#include <cstddef>
#include <mutex>

#include "music/ScoreListener.h"
#include "platform/midi/MidiOutput.h"

namespace corvatune {

/// Plays the score live on a MIDI output, by the same mapping as the MIDI files (MidiMapping):
/// each hit's notes on at the hit's host-clock time and off when the note ends. The output can
/// be set, changed or taken away while the music plays; without one the score is not heard.
///
/// Thread-safety: the listener calls on the conductor's queue; `setOutput` and `dropped` from any
/// thread. A mutex guards the output, which must stay alive while it is set.
class LiveMidiSender final : public ScoreListener {
public:
    void setOutput(MidiOutput* output);
    void stepBegins(const ScoreStep& step) override;
    void hit(const ScoreHit& hit) override;
    /// Messages the output's queue had no room for.
    std::size_t dropped() const;

private:
    mutable std::mutex mutex_;
    MidiOutput* output_ = nullptr;
    double stepSeconds_ = 0.25;
    std::size_t dropped_ = 0;
};

}  // namespace corvatune
