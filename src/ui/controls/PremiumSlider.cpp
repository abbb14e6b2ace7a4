/*
 * Turns pointer positions into a value within a range and draws the result as a list of shapes.
 * Presses and drags go through setFromPointer, which stores the value and tells the callback,
 * while setValue only stores and repaints. Hover and drag flags together drive one animated
 * activity amount, from which forEachShape derives track thickness, knob size and knob opacity.
 * paintEvent draws those shapes and requests further frames while that amount is moving.
 */
#include "ui/controls/PremiumSlider.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/theme/FrameClock.h"
#include "ui/theme/Pointer.h"
#include "ui/theme/Shapes.h"
#include "ui/theme/SoftShadow.h"
#include "ui/theme/Theme.h"

namespace corvatune {
namespace {

constexpr Animation kActivityAnimation = Animation::spring(0.25, 0.8);
constexpr double kRestTrack = 4.0;
constexpr double kActiveTrack = 6.0;
constexpr double kRestKnobScale = 0.2;

}  // namespace

PremiumSlider::PremiumSlider(double value, Range range, const QColor& tint, std::optional<QColor> tintEnd,
                             std::function<void(double)> onChange, QWidget* parent)
    : QWidget(parent), value_(value), range_(range), tint_(tint), tintEnd_(std::move(tintEnd)),
      onChange_(std::move(onChange)) {
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pointer(this);
}

void PremiumSlider::setValue(double value) {
    // An equal value costs no repaint, so a callback that hands the new value straight back ends
    // here.
    if (value == value_) return;
    value_ = value;
    update();
}

void PremiumSlider::setTint(const QColor& tint, std::optional<QColor> tintEnd) {
    tint_ = tint;
    tintEnd_ = std::move(tintEnd);
    if (!drawnElsewhere_) update();
}

// At least 1, because setFromPointer divides by it and the widget may have no width yet.
double PremiumSlider::trackWidth() const { return std::max(static_cast<double>(width()), 1.0); }

// Where the value lies in the range, pinned to 0 to 1: with a range of 0 to 10, 2.5 gives 0.25 and
// 12 gives 1. value_ itself is left unpinned.
double PremiumSlider::fraction() const {
    const double f = (value_ - range_.lower) / (range_.upper - range_.lower);
    return f > 0.0 ? std::min(f, 1.0) : 0.0;  // NaN counts as empty
}

void PremiumSlider::setFromPointer(double x) {
    const double f = std::clamp(x / trackWidth(), 0.0, 1.0);
    value_ = range_.lower + (range_.upper - range_.lower) * f;
    update();
    if (onChange_) onChange_(value_);
}

void PremiumSlider::activityChanged() {
    // Hover and drag share this target, so releasing the button while still hovered keeps the knob
    // shown, as does leaving during a drag.
    activity_.animateTo(isActive() ? 1.0 : 0.0, kActivityAnimation, FrameClock::now());
    update();
}

void PremiumSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    activityChanged();
    setFromPointer(event->position().x());
}

void PremiumSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) setFromPointer(event->position().x());
}

void PremiumSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    activityChanged();
}

void PremiumSlider::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    activityChanged();
}

void PremiumSlider::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    activityChanged();
}

void PremiumSlider::setDrawnElsewhere(bool elsewhere) {
    if (elsewhere == drawnElsewhere_) return;
    drawnElsewhere_ = elsewhere;
    update();
}

// The knob fades in with the activity: its shapes carry that opacity.
void PremiumSlider::forEachShape(const FillShapeSink& shape) const {
    const double activity = activity_.value(FrameClock::now());
    const double w = trackWidth();
    const double f = fraction();
    const double thickness = kRestTrack + (kActiveTrack - kRestTrack) * activity;
    const double middle = kHeight / 2.0;
    shape(FillShape::capsule(QRectF(0.0, middle - thickness / 2.0, w, thickness), Theme::white(0.14)));
    const double fillWidth = std::max(w * f, 0.0);
    if (fillWidth > 0.0) {
        const QRectF fill(0.0, middle - thickness / 2.0, fillWidth, thickness);
        // The corner radius is limited by the fill's own width: a fill 2 wide on a track 4 thick
        // gets radius 1, not 2.
        shape(FillShape::gradient(fill, std::min(fillWidth, thickness) / 2.0, FillShape::Axis::horizontal, 0.0,
                                  fillWidth, tint_, tintEnd_.value_or(tint_)));
    }
    // A spring with damping below 1 can overshoot its target, so the opacity is pinned while
    // thickness and radius follow the raw amount.
    const double opacity = std::clamp(activity, 0.0, 1.0);
    if (opacity > 0.001) {
        // Keeps the whole knob inside the track. At width 200, a fraction of 0.5 centres it at
        // 100, but a fraction of 1 limits its left side to 187 and its centre to 193.5.
        const double knobLeft = std::min(std::max(w * f - kKnobDiameter / 2.0, 0.0), w - kKnobDiameter);
        const QPointF centre(knobLeft + kKnobDiameter / 2.0, middle);
        // The radius runs from 1.3 at rest to 6.5 when active; halfway it is 6.5 * 0.6 = 3.9.
        const double radius = kKnobDiameter / 2.0 * (kRestKnobScale + (1.0 - kRestKnobScale) * activity);
        shape(FillShape::circleShadow(centre + QPointF(0.0, 1.0), radius, Theme::black(0.35 * opacity), 3.0));
        shape(FillShape::circle(centre, radius, Theme::white(opacity)));
    }
}

void PremiumSlider::paintEvent(QPaintEvent* /*event*/) {
    if (drawnElsewhere_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    forEachShape([&](const FillShape& shape) { shape.paint(painter); });
    if (activity_.isAnimating(FrameClock::now())) FrameClock::of(this).requestFrame(this);
}

}  // namespace corvatune
