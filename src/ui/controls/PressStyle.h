#pragma once

#include <QRectF>

#include "ui/theme/AnimatedValue.h"

class QPainter;

namespace corvatune {

/// The press feedback every button shares: while pressed the label shrinks to `scale` about its
/// centre and fades to 0.85, springing (response 0.22, damping 0.7) between the two states.
/// A button owns one and tells it about presses; painting applies it to the painter.
/// Main thread only.
class PressStyle {
public:
    explicit PressStyle(double scale) : scale_(scale) {}

    void setPressed(bool pressed, double now);
    bool isPressed() const { return pressed_; }

    /// Scales and fades `painter` for a label occupying `label`; call between save() and restore().
    void apply(QPainter& painter, const QRectF& label, double now) const;
    double currentScale(double now) const;
    double currentOpacity(double now) const;
    bool isAnimating(double now) const { return amount_.isAnimating(now); }

    static constexpr double kPressedOpacity = 0.85;

private:
    double scale_;
    bool pressed_ = false;
    AnimatedValue amount_{0.0};  // 0 released … 1 pressed
};

}  // namespace corvatune
