#pragma once

// A small reader of Standard MIDI Files for tests: chunks, delta times, channel and meta events,
// and the tempo map. It is strict: a chunk length, a delta time or an event that does not add up
// is an error.

#include <cstdint>
#include <string>
#include <vector>

namespace corvatune::testing {

struct ReadMidiEvent {
    std::int64_t tick = 0;
    std::uint8_t status = 0;  ///< 0xFF for a meta event
    std::uint8_t data1 = 0;   ///< note, or the meta type
    std::uint8_t data2 = 0;   ///< velocity
    std::vector<std::uint8_t> meta;

    bool noteOn() const { return (status & 0xF0) == 0x90 && data2 > 0; }
    bool noteOff() const { return (status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && data2 == 0); }
    int channel() const { return (status & 0x0F) + 1; }
};

struct ReadMidiTrack {
    std::string name;
    std::vector<ReadMidiEvent> events;
};

struct ReadMidiFile {
    std::string error;  ///< empty when the file read cleanly
    int format = -1;
    int division = 0;
    std::vector<ReadMidiTrack> tracks;

    /// (tick, microseconds a quarter) of every tempo event, in tick order.
    std::vector<std::pair<std::int64_t, std::int64_t>> tempos() const;
    /// The file's own time at `tick` from its tempo map (500,000 µs a quarter before the first).
    double secondsAt(std::int64_t tick) const;
    /// The tick whose time is nearest to `seconds`.
    std::int64_t tickNearest(double seconds) const;
};

ReadMidiFile readMidiFile(const std::string& path);

}  // namespace corvatune::testing
