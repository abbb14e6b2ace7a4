/*
 * Connects Qt's button signals to the press animation and the stored action, and keeps an optional
 * halo widget in step with the button. Enter and leave set the hover flag, call the subclass hook
 * and repaint both widgets. Subclasses call continueAnimating to get their next frame.
 */
#include "ui/controls/PressableButton.h"

#include "ui/controls/ControlHalo.h"
#include "ui/theme/FrameClock.h"
#include "ui/theme/Pointer.h"

namespace corvatune {

PressableButton::PressableButton(double pressScale, QWidget* parent) : QAbstractButton(parent), press_(pressScale) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);  // Space belongs to the window's play/pause, not to a focused button
    pointer(this);
    // QAbstractButton also emits released when a held pointer leaves the button and pressed when
    // it returns, so the feedback follows the pointer.
    connect(this, &QAbstractButton::pressed, this, [this] { pressChanged(true); });
    connect(this, &QAbstractButton::released, this, [this] { pressChanged(false); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
}

// The pointer is a QPointer, so it is null here if the halo was destroyed earlier.
PressableButton::~PressableButton() { delete halo_; }

void PressableButton::hoverChanged(bool /*hovered*/, double /*now*/) {}

void PressableButton::continueAnimating(bool animating) {
    if (!animating) return;
    FrameClock::of(this).requestFrame(this);
    if (halo_) FrameClock::of(this).requestFrame(halo_);
}

void PressableButton::addHalo(int margin) {
    delete halo_;
    // The callback captures this button and reaches the subclass through the virtual paintHalo.
    halo_ = new ControlHalo(this, margin, [this](QPainter& painter) { paintHalo(painter); });
}

void PressableButton::paintHalo(QPainter& /*painter*/) {}

void PressableButton::refresh() {
    update();
    if (halo_) halo_->update();
}

void PressableButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    hoverChanged(true, FrameClock::now());
    refresh();
}

void PressableButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    hoverChanged(false, FrameClock::now());
    refresh();
}

void PressableButton::pressChanged(bool pressed) {
    press_.setPressed(pressed, FrameClock::now());
    update();
}

}  // namespace corvatune
