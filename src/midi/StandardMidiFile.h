#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The bytes of a Standard MIDI File: tracks of timed events, and the file around them.
//
// Thread-safety: plain values; one thread at a time per object.

namespace corvatune {

using MidiBytes = std::vector<std::uint8_t>;

/// One track's events in time order, each stored with its delta time from the one before.
class MidiTrackBytes {
public:
    /// Appends an event (status byte and data, or a whole meta event) at `tick`, which must not
    /// be before the last event's.
    void add(std::int64_t tick, std::span<const std::uint8_t> event);
    void addMeta(std::int64_t tick, std::uint8_t type, std::span<const std::uint8_t> data);
    void addName(std::int64_t tick, std::string_view name);

    std::int64_t lastTick() const { return lastTick_; }
    const MidiBytes& events() const { return events_; }

private:
    MidiBytes events_;
    std::int64_t lastTick_ = 0;
};

/// Appends `value` as a variable-length quantity (7 bits a byte, high bit set on all but the last).
void appendVariableLength(MidiBytes& out, std::uint32_t value);

/// A format 1 file: the header chunk, then one track chunk per track, each ended by an
/// end-of-track event.
MidiBytes standardMidiFile(std::uint16_t ticksPerQuarter, std::span<const MidiTrackBytes> tracks);

}  // namespace corvatune
