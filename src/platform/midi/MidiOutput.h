#pragma once

#include <array>
#include <cstdint>

namespace corvatune {

/// One short MIDI message (note on or off) due at an instant of a clock: the host clock as the
/// sender hands it over (an output may move it onto its own clock).
struct TimedMidiMessage {
    std::int64_t hostTimeNanos = 0;  ///< nanoseconds at which it is due
    std::array<std::uint8_t, 3> bytes{};
};

/// A live MIDI output that plays messages at their host-clock times.
/// Thread-safety: `send` from one producer thread at a time (the conductor's queue); `lost` from
/// any thread.
class MidiOutput {
public:
    virtual ~MidiOutput() = default;
    /// Queues the message; false when the queue is full and it was dropped.
    virtual bool send(const TimedMidiMessage& message) = 0;
    /// True once the output has gone for good (its server shut down).
    virtual bool lost() const = 0;
};

}  // namespace corvatune
