/*
 * Filters the events of a widget and its native window, and calls `report_` when the visibility
 * they lead to differs from the last one reported.
 */
#include "ui/views/WindowVisibility.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "ui/theme/WindowExposure.h"

namespace corvatune {

WindowVisibility::WindowVisibility(QWidget* window, std::function<void(bool)> report)
    : QObject(window), window_(window), report_(std::move(report)) {
    watchWindowExposure(*window_, this);
}

bool WindowVisibility::isShowing(const QWidget& window) { return windowIsSeen(window); }

bool WindowVisibility::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ || watched == window_->windowHandle()) {
        switch (event->type()) {
            case QEvent::Show:
                // Showing can create the native window, so the watch is renewed before visibility
                // is checked.
                watchWindowExposure(*window_, this);
                check();
                break;
            case QEvent::Hide:
            case QEvent::WindowStateChange:
            case QEvent::Expose:
                check();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowVisibility::check() {
    const int showing = isShowing(*window_) ? 1 : 0;
    // The initial -1 matches neither state, so the first check always reports.
    if (showing == lastReported_) return;
    // Stored before the callback, so a nested check sees the new state.
    lastReported_ = showing;
    report_(showing == 1);
}

}  // namespace corvatune
