/*
 * Keeps one animated press amount and derives both the scale and the opacity from it, so the two
 * move together.
 */
#include "ui/controls/PressStyle.h"

#include <QPainter>

namespace corvatune {
namespace {

constexpr Animation kPressAnimation = Animation::spring(0.22, 0.7);

}  // namespace

void PressStyle::setPressed(bool pressed, double now) {
    pressed_ = pressed;
    amount_.animateTo(pressed ? 1.0 : 0.0, kPressAnimation, now);
}

// With scale_ 0.9, an amount of 0.5 gives 0.95.
double PressStyle::currentScale(double now) const { return 1.0 + (scale_ - 1.0) * amount_.value(now); }

double PressStyle::currentOpacity(double now) const {
    return 1.0 + (kPressedOpacity - 1.0) * amount_.value(now);
}

void PressStyle::apply(QPainter& painter, const QRectF& label, double now) const {
    const double scale = currentScale(now);
    const QPointF centre = label.center();
    // The painter applies the last transform first: the centre moves to the origin, is scaled
    // there and moves back, so the label stays in place.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    painter.setOpacity(painter.opacity() * currentOpacity(now));
}

}  // namespace corvatune
