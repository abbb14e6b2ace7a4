#pragma once

class QObject;
class QWidget;

namespace corvatune {

/// Whether a top-level window can be seen: shown, not minimised, and exposed by the display
/// server. An unmapped window, one on another workspace or one the server reports as covered is
/// not exposed, although it is still "visible" to the toolkit. Main thread.
bool windowIsSeen(const QWidget& window);

/// Lets `watcher`'s event filter see the exposure events of `window`'s platform window as well as
/// the widget's own events. The platform window exists only once the widget was first shown, so
/// call this again on every Show event (installing twice is harmless). Main thread.
void watchWindowExposure(QWidget& window, QObject* watcher);

}  // namespace corvatune
