/*
 * Reads a Standard MIDI File strictly into tracks of events with absolute ticks, and converts
 * between ticks and seconds. readMidiFile() checks the header, then gives each track chunk its own
 * bounded cursor, which readEvents() must consume to the end. A failure sets the result's error
 * text and stops the reading, leaving the tracks completed before it in place. The time
 * conversions work on the tempo events gathered from all tracks, so they need the division from
 * the header.
 */
#include "support/MidiFileReader.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <tuple>

namespace corvatune::testing {
namespace {

class Cursor {
public:
    Cursor(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t end) : bytes_(bytes), at_(at), end_(end) {}
    bool done() const { return at_ >= end_; }
    bool take(std::uint8_t& out) {
        if (at_ >= end_) return false;
        out = bytes_[at_++];
        return true;
    }
    bool number(int bytes, std::uint32_t& out) {
        out = 0;
        for (int i = 0; i < bytes; ++i) {
            std::uint8_t b;
            if (!take(b)) return false;
            // The most significant byte comes first: 0x01 0xE0 gives 1 * 256 + 224 = 480.
            out = out << 8 | b;
        }
        return true;
    }
    // Each byte adds seven bits, and a set top bit says that another follows: 0x81 0x48 gives 1 *
    // 128 + 72 = 200. A fourth byte that still has the top bit set makes the read fail.
    bool variable(std::uint32_t& out) {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b;
            if (!take(b)) return false;
            out = out << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) return true;
        }
        return false;
    }
    std::size_t at() const { return at_; }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_;
    std::size_t end_;
};

std::string readEvents(Cursor& in, ReadMidiTrack& track) {
    std::int64_t tick = 0;
    std::uint8_t running = 0;
    bool ended = false;
    while (!in.done()) {
        // The end event must be the last one in the chunk, so whatever follows it is an error
        // instead of being ignored.
        if (ended) return "events after the end of the track";
        std::uint32_t delta;
        std::uint8_t first;
        if (!in.variable(delta) || !in.take(first)) return "a cut event";
        tick += delta;
        ReadMidiEvent event;
        event.tick = tick;
        if (first == 0xFF) {
            std::uint32_t length;
            event.status = 0xFF;
            if (!in.take(event.data1) || !in.variable(length)) return "a cut meta event";
            event.meta.resize(length);
            for (auto& b : event.meta) {
                if (!in.take(b)) return "a cut meta event";
            }
            if (event.data1 == 0x03) track.name.assign(event.meta.begin(), event.meta.end());
            ended = event.data1 == 0x2F;
        } else {
            const bool hasStatus = (first & 0x80) != 0;
            if (!hasStatus && running == 0) return "data without a status";
            event.status = hasStatus ? first : running;
            running = event.status;
            const int kind = event.status & 0xF0;
            if (kind == 0xF0) return "a system event";
            const int length = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            // Under running status the byte already taken is the first data byte: after 0x90 0x3C
            // 0x64, an event of 0x3E 0x64 reuses status 0x90 with data1 0x3E and reads only data2.
            event.data1 = hasStatus ? 0 : first;
            if (hasStatus && !in.take(event.data1)) return "a cut event";
            if (length == 2 && !in.take(event.data2)) return "a cut event";
            if (event.data1 > 127 || event.data2 > 127) return "a data byte above 127";
        }
        track.events.push_back(std::move(event));
    }
    return ended ? "" : "a track without its end";
}

}  // namespace

ReadMidiFile readMidiFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    ReadMidiFile result;
    Cursor in(bytes, 0, bytes.size());
    auto chunk = [&](const char* type, std::uint32_t& length) {
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b;
            if (!in.take(b) || b != static_cast<std::uint8_t>(type[i])) return false;
        }
        // The length must fit in what is left of the file, which lets the track cursor and the
        // skip loop rely on it.
        return in.number(4, length) && in.at() + length <= bytes.size();
    };
    std::uint32_t length, format, count, division;
    if (!chunk("MThd", length) || length != 6 || !in.number(2, format) || !in.number(2, count) || !in.number(2, division)) {
        result.error = "no header chunk";
        return result;
    }
    result.format = static_cast<int>(format);
    result.division = static_cast<int>(division);
    for (std::uint32_t t = 0; t < count; ++t) {
        if (!chunk("MTrk", length)) {
            result.error = "track " + std::to_string(t) + ": no track chunk";
            return result;
        }
        Cursor body(bytes, in.at(), in.at() + length);
        ReadMidiTrack track;
        if (std::string why = readEvents(body, track); !why.empty()) {
            result.error = "track " + std::to_string(t) + ": " + why;
            return result;
        }
        // The track was read through a separate cursor, so the outer one has to be moved past the
        // same bytes to reach the next chunk.
        for (std::uint32_t i = 0; i < length; ++i) {
            std::uint8_t skip;
            in.take(skip);
        }
        result.tracks.push_back(std::move(track));
    }
    if (!in.done()) result.error = "bytes after the last track";
    return result;
}

std::vector<std::pair<std::int64_t, std::int64_t>> ReadMidiFile::tempos() const {
    // The order read is the second sort key, so tempos on the same tick keep their reading order
    // instead of being sorted by value. In secondsAt() the last of them then takes effect, as the
    // earlier ones span no ticks.
    std::vector<std::tuple<std::int64_t, std::size_t, std::int64_t>> found;  // tick, order read, tempo
    for (const auto& track : tracks) {
        for (const auto& e : track.events) {
            if (e.status == 0xFF && e.data1 == 0x51 && e.meta.size() == 3) {
                found.emplace_back(e.tick, found.size(), e.meta[0] << 16 | e.meta[1] << 8 | e.meta[2]);
            }
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const auto& [tick, order, micros] : found) out.emplace_back(tick, micros);
    return out;
}

double ReadMidiFile::secondsAt(std::int64_t tick) const {
    double seconds = 0;
    // Until the first tempo event, 500000 microseconds per quarter note apply, the MIDI default.
    // With division 480 and a change to 1000000 at tick 480, tick 960 lies at 0.5 + 1.0 = 1.5
    // seconds.
    std::int64_t at = 0, tempo = 500000;
    for (const auto& [t, micros] : tempos()) {
        if (t >= tick) break;
        seconds += double(t - at) * double(tempo) / division / 1e6;
        at = t;
        tempo = micros;
    }
    return seconds + double(tick - at) * double(tempo) / division / 1e6;
}

std::int64_t ReadMidiFile::tickNearest(double seconds) const {
    // `high` doubles until its time is no longer before `seconds`, then the halving keeps
    // `seconds` between the two until they are neighbours. This relies on time never falling as
    // ticks rise.
    std::int64_t low = 0, high = 1;
    while (secondsAt(high) < seconds) high *= 2;
    while (high - low > 1) {
        const std::int64_t mid = (low + high) / 2;
        (secondsAt(mid) < seconds ? low : high) = mid;
    }
    // The nearer neighbour wins, and a tie goes to the lower tick. At 960 ticks per second, 0.001
    // s is 0.96 ticks, which gives tick 1.
    return std::fabs(secondsAt(low) - seconds) <= std::fabs(secondsAt(high) - seconds) ? low : high;
}

}  // namespace corvatune::testing
