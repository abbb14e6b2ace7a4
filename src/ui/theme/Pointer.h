#pragma once

class QWidget;

namespace corvatune {

/// Shows the pointing-hand cursor exactly while the pointer is over `widget` (the window system
/// swaps cursors on enter and leave, so nothing needs undoing). Main thread only.
void pointer(QWidget* widget);

}  // namespace corvatune
