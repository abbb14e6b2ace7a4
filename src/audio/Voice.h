#pragma once

#include <array>
#include <cstddef>

namespace corvatune {

/// The eight player pools of the synth engine; the index orders every per-voice table.
enum class Voice : int { kick = 0, bass, snare, clap, hat, openHat, keys, pad };

inline constexpr std::array<Voice, 8> kAllVoices = {Voice::kick, Voice::bass,    Voice::snare, Voice::clap,
                                                    Voice::hat,  Voice::openHat, Voice::keys,  Voice::pad};

constexpr int voiceIndex(Voice voice) { return static_cast<int>(voice); }

/// The level every hit of the voice is scaled by, before its velocity.
constexpr float voiceGain(Voice voice) {
    constexpr std::array<float, 8> kGains = {1.0f, 0.85f, 0.62f, 0.46f, 0.27f, 0.3f, 0.3f, 0.17f};
    return kGains[static_cast<std::size_t>(voiceIndex(voice))];
}

}  // namespace corvatune
