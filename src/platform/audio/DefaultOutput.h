#pragma once

#include <memory>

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

/// The one place that picks the program's audio back end. With `playSilently` it opens a short
/// probe stream first, so it may block for as long as the sound server takes to answer.
/// Control thread only.
DefaultOutput openDefaultOutput(MissingOutput whenMissing);

}  // namespace corvatune
