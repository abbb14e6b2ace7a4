#pragma once

#include <memory>
#include <string>

#include "platform/audio/AudioBackend.h"

namespace corvatune {

/// The back end the program plays through, and what to call it.
struct ChosenAudioOutput {
    std::unique_ptr<AudioBackend> backend;
    /// "sound server, native (pulseaudio 16.1)", "PortAudio (ALSA)", …
    std::string description;
    /// False when nothing plays aloud (the silent stand-in of `allowSilent`).
    bool audible = true;
};

/// The one place that decides where the sound goes: natively to the sound server where a
/// PulseAudio-compatible one answers (PulseAudio, or PipeWire through pipewire-pulse), through
/// PortAudio on ALSA otherwise (bare ALSA, a JACK-only system).
///
/// `outputName` is the server's name of the output to play on; empty means the system default
/// (PortAudio always plays on ALSA's default). With `allowSilent` the chosen back end must open a
/// stream right away, else a silent back end paced in real time stands in for it (for headless
/// runs that record); without it a back end that cannot play yet is returned all the same, and
/// says why when the engine starts it.
///
/// Thread-safety: any thread; it may take a second when a server is slow to answer.
ChosenAudioOutput chooseAudioOutput(const std::string& outputName = {}, bool allowSilent = false);

}  // namespace corvatune
