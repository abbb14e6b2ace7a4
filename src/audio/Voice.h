#pragma once

#include <array>

namespace corvatune {

/// The eight player pools of the synth engine; the index orders every per-voice table.
enum class Voice : int { kick = 0, bass, snare, clap, hat, openHat, keys, pad };

inline constexpr std::array<Voice, 8> kAllVoices = {Voice::kick, Voice::bass,    Voice::snare, Voice::clap,
                                                    Voice::hat,  Voice::openHat, Voice::keys,  Voice::pad};

constexpr int voiceIndex(Voice voice) { return static_cast<int>(voice); }

}  // namespace corvatune
