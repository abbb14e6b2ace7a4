#pragma once

namespace corvatune {

/// Whether the environment names a display to open a window on (DISPLAY or WAYLAND_DISPLAY), or
/// a Qt platform the user chose (QT_QPA_PLATFORM: offscreen, vnc, …). Says nothing of whether it
/// can be reached. Any thread.
bool displayAvailable();

}  // namespace corvatune
