#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvatune {

/// One output of the sound server (a PulseAudio sink, or PipeWire's through pipewire-pulse).
struct SoundServerOutput {
    std::string name;         ///< the server's stable name, what is persisted and passed to --output
    std::string description;  ///< what people read in menus
};

/// What a PulseAudio-compatible server says about itself and its outputs.
struct SoundServerState {
    std::string serverName;  ///< "pulseaudio", or the name a compatible server gives
    std::string serverVersion;
    std::string defaultOutput;  ///< the default sink's name
    std::vector<SoundServerOutput> outputs;
};

/// Asks the server found the usual way (PULSE_SERVER, the user's runtime directory) for its
/// state, without starting one. Nothing when no server answers within `timeoutSeconds`.
/// Thread-safety: any thread; each call opens and closes its own connection.
std::optional<SoundServerState> querySoundServer(double timeoutSeconds = 1.0);

/// The identity every connection of this program shows in the server's mixer.
namespace sound_identity {
inline constexpr const char* kApplicationName = "Corvatune";
inline constexpr const char* kApplicationId = "org.corvatune.Corvatune";
inline constexpr const char* kStreamName = "Live Mix";
inline constexpr const char* kMediaRole = "music";
}  // namespace sound_identity

}  // namespace corvatune
