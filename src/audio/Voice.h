#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvatune {

/// The player pools of the synth engine; the index orders every per-voice table.
enum class Voice : int { kick = 0, bass, snare, clap, hat, openHat, keys, pad };

/// The mixing bus a voice's players feed.
enum class VoiceBus : int { drum = 0, bass = 1, music = 2 };

/// Everything the engine knows per voice, in one row. A new voice is its enumerator plus its row
/// here (the sounds it plays name it in kSounds); every per-voice array is sized from this table.
struct VoiceInfo {
    Voice voice;
    std::string_view name;   ///< in hit lists
    float gain;              ///< the level every hit is scaled by, before its velocity
    int players;             ///< players in its pool: hits that may overlap
    VoiceBus bus;
    float reverbSend;        ///< level into the reverb; 0 sends nothing
    std::uint32_t channels;  ///< 1 mono, 2 stereo
};

inline constexpr std::array kVoices = {
    VoiceInfo{Voice::kick, "kick", 1.0f, 3, VoiceBus::drum, 0.0f, 1},
    VoiceInfo{Voice::bass, "bass", 0.85f, 3, VoiceBus::bass, 0.0f, 1},
    VoiceInfo{Voice::snare, "snare", 0.62f, 2, VoiceBus::drum, 0.26f, 1},
    VoiceInfo{Voice::clap, "clap", 0.46f, 2, VoiceBus::drum, 0.3f, 1},
    VoiceInfo{Voice::hat, "hat", 0.27f, 4, VoiceBus::drum, 0.18f, 1},
    VoiceInfo{Voice::openHat, "openHat", 0.3f, 2, VoiceBus::drum, 0.28f, 1},
    VoiceInfo{Voice::keys, "keys", 0.3f, 6, VoiceBus::music, 0.1f, 2},
    VoiceInfo{Voice::pad, "pad", 0.17f, 2, VoiceBus::music, 0.14f, 2},
};
inline constexpr std::size_t kVoiceCount = kVoices.size();

constexpr int voiceIndex(Voice voice) { return static_cast<int>(voice); }

namespace detail {
constexpr bool voiceRowsInEnumOrder() {
    for (std::size_t i = 0; i < kVoiceCount; ++i) {
        if (voiceIndex(kVoices[i].voice) != static_cast<int>(i)) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::voiceRowsInEnumOrder(), "kVoices holds one row per Voice, in enumerator order");

inline constexpr std::array<Voice, kVoiceCount> kAllVoices = [] {
    std::array<Voice, kVoiceCount> all{};
    for (std::size_t i = 0; i < kVoiceCount; ++i) all[i] = kVoices[i].voice;
    return all;
}();

constexpr const VoiceInfo& voiceInfo(Voice voice) { return kVoices[static_cast<std::size_t>(voiceIndex(voice))]; }

/// The level every hit of the voice is scaled by, before its velocity.
constexpr float voiceGain(Voice voice) { return voiceInfo(voice).gain; }

}  // namespace corvatune
