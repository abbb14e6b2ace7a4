/*
 * Builds the bytes of a Standard MIDI File from timed events. A track stores each event behind its
 * distance from the one before, and `lastTick_` carries that position from call to call. The file
 * function works on a copy of each track's bytes, so a track can go on growing after a file was
 * taken from it.
 */
#include "midi/StandardMidiFile.h"

#include <algorithm>

namespace corvatune {
namespace {

void appendBigEndian(MidiBytes& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The length counts the body alone, without the eight bytes of type and length before it.
void appendChunk(MidiBytes& out, std::string_view type, const MidiBytes& body) {
    for (const char letter : type) out.push_back(static_cast<std::uint8_t>(letter));
    appendBigEndian(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

// The groups are split off lowest first and written highest first: 480 gives 0x60 and 0x03,
// written as 0x83 0x60. Five groups hold all 32 bits, and the do-while lets 0 still yield its one
// byte.
void appendVariableLength(MidiBytes& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

void MidiTrackBytes::add(std::int64_t tick, std::span<const std::uint8_t> event) {
    // An earlier tick is moved up to the last one: a negative difference would turn into a huge
    // delta in the unsigned cast.
    tick = std::max(tick, lastTick_);
    appendVariableLength(events_, static_cast<std::uint32_t>(tick - lastTick_));
    events_.insert(events_.end(), event.begin(), event.end());
    lastTick_ = tick;
}

void MidiTrackBytes::addMeta(std::int64_t tick, std::uint8_t type, std::span<const std::uint8_t> data) {
    MidiBytes event = {0xFF, type};
    appendVariableLength(event, static_cast<std::uint32_t>(data.size()));
    event.insert(event.end(), data.begin(), data.end());
    add(tick, event);
}

void MidiTrackBytes::addName(std::int64_t tick, std::string_view name) {
    const MidiBytes text(name.begin(), name.end());
    addMeta(tick, 0x03, text);
}

MidiBytes standardMidiFile(std::uint16_t ticksPerQuarter, std::span<const MidiTrackBytes> tracks) {
    MidiBytes header;
    appendBigEndian(header, 1, 2);  // format 1: simultaneous tracks
    appendBigEndian(header, static_cast<std::uint32_t>(tracks.size()), 2);
    appendBigEndian(header, ticksPerQuarter, 2);
    MidiBytes file;
    appendChunk(file, "MThd", header);
    for (const MidiTrackBytes& track : tracks) {
        // The end goes on the copy, with delta 0, right at the last event.
        MidiBytes body = track.events();
        const std::uint8_t endOfTrack[] = {0x00, 0xFF, 0x2F, 0x00};
        body.insert(body.end(), std::begin(endOfTrack), std::end(endOfTrack));
        appendChunk(file, "MTrk", body);
    }
    return file;
}

}  // namespace corvatune
