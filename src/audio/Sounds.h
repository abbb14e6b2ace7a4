#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "audio/DrumSynthesis.h"
#include "audio/Voice.h"

// Every sound the program plays, one row each: what it is called, how it is made, which player
// pool plays it, which lane shows and mutes it, its General MIDI drum note and whether it is
// rendered before the first bar. The key texts, the sound library's renders, the MIDI mapping and
// the conductor's warm-up all read this table, so a new drum is its enumerator and row here plus
// its recipe in DrumSynthesis (and the conductor's line that plays it).
//
// Thread-safety: constants and pure functions; any thread.

namespace corvatune {

/// The lanes of the sequencer, in lane order (also the order of per-instrument arrays in the live
/// state). Each lane's own figures are in `kInstruments` (music/Instrument.h); every sound plays
/// in one lane.
enum class Instrument : int { kick = 0, bass = 1, snare = 2, hat = 3, keys = 4, pad = 5 };

enum class SoundKind { kick, snare, clap, closedHat, closedHat2, openHat, lead, bass, pad };

struct SoundInfo {
    /// A drum's recipe: one channel, the same samples on every call.
    using DrumRecipe = synthesis::SampleChannel (*)();

    SoundKind kind;
    std::string_view name;  ///< a drum's whole key; the others' key starts with it and a dash
    /// The drum's recipe; none for the sounds with notes (keys, 808, pad), whose key's form
    /// chooses their render.
    DrumRecipe drum;
    int channels;           ///< 1 mono, 2 stereo; the same as its pool's
    Voice pool;
    Instrument lane;
    int midiDrumNote;       ///< the General MIDI drum note; 0 = the notes the sound plays
    bool prewarmed;         ///< rendered when the conductor is made (drums only: notes depend on the key)
};

namespace detail {
// A hat is a drum recipe given by its shape.
template <const synthesis::HatRecipe& kShape>
synthesis::SampleChannel hat() {
    return synthesis::renderHat(kShape);
}
}  // namespace detail

inline constexpr std::array kSounds = {
    SoundInfo{SoundKind::kick, "kick", synthesis::renderKick, 1, Voice::kick, Instrument::kick, 36, true},
    SoundInfo{SoundKind::snare, "snare", synthesis::renderSnare, 1, Voice::snare, Instrument::snare, 38, true},
    SoundInfo{SoundKind::clap, "clap", synthesis::renderClap, 1, Voice::clap, Instrument::snare, 39, true},
    SoundInfo{SoundKind::closedHat, "hat1", detail::hat<synthesis::kClosedHat>, 1, Voice::hat, Instrument::hat, 42,
              true},
    SoundInfo{SoundKind::closedHat2, "hat2", detail::hat<synthesis::kClosedHat2>, 1, Voice::hat, Instrument::hat,
              44, true},
    SoundInfo{SoundKind::openHat, "ohat", detail::hat<synthesis::kOpenHat>, 1, Voice::openHat, Instrument::hat, 46,
              true},
    SoundInfo{SoundKind::lead, "lead", nullptr, 2, Voice::keys, Instrument::keys, 0, false},
    SoundInfo{SoundKind::bass, "bass", nullptr, 1, Voice::bass, Instrument::bass, 0, false},
    SoundInfo{SoundKind::pad, "pad", nullptr, 2, Voice::pad, Instrument::pad, 0, false},
};

constexpr const SoundInfo& soundInfo(SoundKind kind) { return kSounds[static_cast<std::size_t>(kind)]; }

/// A fixed sound without notes or length.
constexpr bool isDrum(SoundKind kind) { return soundInfo(kind).drum != nullptr; }

namespace detail {
constexpr bool soundRowsAgree() {
    for (std::size_t i = 0; i < kSounds.size(); ++i) {
        const SoundInfo& row = kSounds[i];
        if (static_cast<std::size_t>(row.kind) != i) return false;
        if (static_cast<int>(voiceInfo(row.pool).channels) != row.channels) return false;
        if ((row.midiDrumNote != 0) != (row.drum != nullptr)) return false;
        if (row.prewarmed && row.drum == nullptr) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::soundRowsAgree(),
              "kSounds holds one row per SoundKind, in enumerator order; each sound has its pool's channels, "
              "and a drum note and warm-up only if it is a drum");

}  // namespace corvatune
