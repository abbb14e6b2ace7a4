#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "audio/SoundKey.h"
#include "music/ScoreListener.h"

// How the hit stream becomes MIDI, in one place: which track and channel each sound plays on,
// its note, its velocity and how long it lasts. The README's MIDI section describes the same table.
//
// Thread-safety: constants and pure functions; any thread.

namespace corvatune {

/// The note tracks of a MIDI file, in file order (after the tempo track).
enum class MidiTrack { drums, bass, keys, pad };

struct MidiTrackInfo {
    MidiTrack track;
    std::string_view name;  ///< the track's name in the file
    int channel;            ///< 1 … 16, as musicians count them
};

inline constexpr std::array kMidiTracks = {
    MidiTrackInfo{MidiTrack::drums, "Drums", 10},
    MidiTrackInfo{MidiTrack::bass, "808", 2},
    MidiTrackInfo{MidiTrack::keys, "Keys", 1},
    MidiTrackInfo{MidiTrack::pad, "Pad", 3},
};

/// How long a sound's note lasts.
enum class MidiLength {
    sixteenth,   ///< one step, whatever the sound's length (drums)
    heldLength,  ///< the quantised length the note is held for (the 808)
    soundLength, ///< until the sound's release ends (keys)
    padLength,   ///< the pad's whole seconds
};

struct MidiSoundInfo {
    SoundKind kind;
    MidiTrack track;
    int drumNote;  ///< the General MIDI drum note; 0 = the notes the sound plays
    MidiLength length;
};

namespace detail {
// A drum plays its note for a sixteenth on the drum track; the sounds with notes keep their tracks.
constexpr MidiSoundInfo midiRow(const SoundInfo& sound) {
    switch (sound.kind) {
        case SoundKind::lead: return {sound.kind, MidiTrack::keys, 0, MidiLength::soundLength};
        case SoundKind::bass: return {sound.kind, MidiTrack::bass, 0, MidiLength::heldLength};
        case SoundKind::pad: return {sound.kind, MidiTrack::pad, 0, MidiLength::padLength};
        default: return {sound.kind, MidiTrack::drums, sound.midiDrumNote, MidiLength::sixteenth};
    }
}
constexpr bool midiTracksInEnumOrder() {
    for (std::size_t i = 0; i < kMidiTracks.size(); ++i) {
        if (static_cast<std::size_t>(kMidiTracks[i].track) != i) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::midiTracksInEnumOrder(), "one MIDI row per track, in enumerator order");

/// One row per sound, in the order of kSounds.
inline constexpr std::array<MidiSoundInfo, kSounds.size()> kMidiSounds = [] {
    std::array<MidiSoundInfo, kSounds.size()> rows{};
    for (std::size_t i = 0; i < kSounds.size(); ++i) rows[i] = detail::midiRow(kSounds[i]);
    return rows;
}();

constexpr const MidiSoundInfo& midiSoundInfo(SoundKind kind) { return kMidiSounds[static_cast<std::size_t>(kind)]; }
constexpr const MidiTrackInfo& midiTrackInfo(MidiTrack track) { return kMidiTracks[static_cast<std::size_t>(track)]; }

/// round(velocity · 127), kept within 1 … 127 (not a number gives 1).
int midiVelocity(float velocity);

/// The notes a sound plays: the drum's note, the keys' or the 808's note, the pad's sounding chord notes.
std::vector<int> midiNotes(const SoundKey& sound);

/// How long the hit's notes last in seconds; a sixteenth is `stepSeconds`.
double midiNoteSeconds(const ScoreHit& hit, double stepSeconds);

}  // namespace corvatune
