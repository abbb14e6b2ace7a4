#pragma once

namespace corvatune {

/// The one application id, used by the desktop file, the icon, the AppStream data, the Wayland
/// app id and the X11 window class, the name a running window holds on the session bus, and the
/// sound server's view of the program.
inline constexpr const char* kApplicationId = "org.corvatune.Corvatune";

}  // namespace corvatune
