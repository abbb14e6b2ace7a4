/*
 * Paints a control's outer effects in a sibling widget. An event filter turns the control's
 * geometry, visibility, parent and stacking events into calls of `follow()`, which works out the
 * halo's whole placement anew.
 */
#include "ui/controls/ControlHalo.h"

#include <QEvent>
#include <QPainter>

namespace corvatune {

ControlHalo::ControlHalo(QWidget* control, int margin, Paint paint)
    : QWidget(control->parentWidget()), control_(control), margin_(margin), paint_(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    control_->installEventFilter(this);
    follow();
}

void ControlHalo::follow() {
    // Comes first because stacking needs siblings, and because `setParent` hides the widget until
    // `setVisible` below.
    if (parentWidget() != control_->parentWidget()) setParent(control_->parentWidget());
    setGeometry(control_->geometry().adjusted(-margin_, -margin_, margin_, margin_));
    stackUnder(control_);
    // Without a parent the halo would open as a window of its own.
    setVisible(!control_->isHidden() && control_->parentWidget() != nullptr);
}

bool ControlHalo::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void ControlHalo::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.translate(margin_, margin_);
    paint_(painter);
}

}  // namespace corvatune
