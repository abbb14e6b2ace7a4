#include "ui/views/WindowVisibility.h"

#include <QEvent>
#include <QWidget>

namespace corvatune {

WindowVisibility::WindowVisibility(QWidget* window, std::function<void(bool)> report)
    : QObject(window), window_(window), report_(std::move(report)) {
    window_->installEventFilter(this);
}

bool WindowVisibility::isShowing(const QWidget& window) { return window.isVisible() && !window.isMinimized(); }

bool WindowVisibility::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
            case QEvent::Show:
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
    if (showing == lastReported_) return;
    lastReported_ = showing;
    report_(showing == 1);
}

}  // namespace corvatune
