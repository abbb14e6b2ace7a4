/*
 * Judges visibility from widget and platform window together, and hooks one watcher to both.
 */
#include "ui/theme/WindowExposure.h"

#include <QWidget>
#include <QWindow>

namespace corvatune {

bool windowIsSeen(const QWidget& window) {
    if (!window.isVisible() || window.isMinimized()) return false;
    // Null until the native window is created, which counts as not seen.
    const QWindow* handle = window.windowHandle();
    return handle != nullptr && handle->isExposed();
}

void watchWindowExposure(QWidget& window, QObject* watcher) {
    window.installEventFilter(watcher);
    if (QWindow* handle = window.windowHandle()) handle->installEventFilter(watcher);
}

}  // namespace corvatune
