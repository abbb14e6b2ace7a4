#pragma once

#include <QPalette>
#include <QString>

namespace corvatune {

/// The toolkit's own pop-ups (menus, dialogs, alerts) in the program's dark look, so that nothing
/// the program opens flashes the desktop's light default. Main thread only.

/// The style sheet of the program's menus: dark panel, light text, soft highlight.
QString menuStyleSheet();

/// The palette of the program's dialogs and alerts: the window's background, its text colours
/// and dark buttons.
QPalette dialogPalette();

}  // namespace corvatune
