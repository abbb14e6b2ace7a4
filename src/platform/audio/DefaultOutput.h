#pragma once

#include <memory>
#include <string>

#include "platform/audio/AudioBackend.h"

namespace corvatune {

/// What to play on when the default output cannot be opened.
enum class MissingOutput {
    /// The window: the device back end all the same, so starting fails with the device's own
    /// reason, which the window shows and retries.
    reportOnStart,
    /// The headless player: a paced offline output that plays silently in real time.
    playSilently,
};

/// The back end the program plays on, and whether it is a real device.
struct DefaultOutput {
    std::unique_ptr<AudioBackend> backend;
    bool onDevice = true;
};

/// The one place that picks the program's audio back end: the sound server natively where one
/// answers (PulseAudio, or PipeWire's pipewire-pulse), PortAudio on ALSA otherwise (bare ALSA, a
/// JACK-only system, no sound at all). `outputName` picks a sound-server output ("" the system
/// default); the device path has no choice. Asking the server takes a connection, and with
/// `playSilently` a probe stream is opened too, so this may block for as long as the sound system
/// takes to answer. Control thread only.
DefaultOutput openDefaultOutput(MissingOutput whenMissing, const std::string& outputName = {});

/// The kind of back end `openDefaultOutput` would pick now, for diagnostics. Blocks for as long as
/// the sound server takes to answer. Control thread only.
std::string describeDefaultOutput();

}  // namespace corvatune
