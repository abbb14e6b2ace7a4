#pragma once

namespace corvatune {

/// The one application id, used by the desktop file, the icon, the AppStream data, the Wayland
/// app id and the X11 window class, and as the name a running window holds on the session bus.
inline constexpr const char* kApplicationId = "org.corvatune.Corvatune";

/// Names the application for the desktop (the id above) and gives its windows the program's icon.
/// Main thread, once the QGuiApplication exists and before the first window shows.
void applyDesktopIdentity();

}  // namespace corvatune
