#include "ui/controls/PressableButton.h"

#include "ui/theme/FrameClock.h"
#include "ui/theme/Pointer.h"

namespace corvatune {

PressableButton::PressableButton(double pressScale, QWidget* parent) : QAbstractButton(parent), press_(pressScale) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);  // Space belongs to the window's play/pause, not to a focused button
    pointer(this);
    connect(this, &QAbstractButton::pressed, this, [this] { pressChanged(true); });
    connect(this, &QAbstractButton::released, this, [this] { pressChanged(false); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
}

void PressableButton::hoverChanged(bool /*hovered*/, double /*now*/) {}

void PressableButton::continueAnimating(bool animating) {
    if (animating) FrameClock::of(this).requestFrame(this);
}

void PressableButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    hoverChanged(true, FrameClock::now());
    update();
}

void PressableButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    hoverChanged(false, FrameClock::now());
    update();
}

void PressableButton::pressChanged(bool pressed) {
    press_.setPressed(pressed, FrameClock::now());
    update();
}

}  // namespace corvatune
