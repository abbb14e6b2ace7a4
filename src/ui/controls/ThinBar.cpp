/*
 * Draws a level bar from stored value, colours and height. The setters store a change and ask for
 * a repaint, and paintEvent then paints what forEachShape describes, with fillWidth setting the
 * fill's length. While the bar is drawn elsewhere the setters still store, but ask for no repaint.
 */
#include "ui/controls/ThinBar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/theme/Theme.h"

namespace corvatune {
namespace {

constexpr double kHiddenAtOrBelow = 0.004;

}  // namespace

ThinBar::ThinBar(double value, const QColor& tint, std::optional<QColor> tintEnd, double height, QWidget* parent)
    : QWidget(parent), value_(value), tint_(tint), tintEnd_(std::move(tintEnd)), height_(height) {
    setFixedHeight(static_cast<int>(std::ceil(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThinBar::setValue(double value) {
    if (value == value_) return;
    value_ = value;
    if (!drawnElsewhere_) update();
}

void ThinBar::setTint(const QColor& tint, std::optional<QColor> tintEnd) {
    tint_ = tint;
    tintEnd_ = std::move(tintEnd);
    if (!drawnElsewhere_) update();
}

void ThinBar::setDrawnElsewhere(bool elsewhere) {
    if (elsewhere == drawnElsewhere_) return;
    drawnElsewhere_ = elsewhere;
    // Needed in both directions: after switching on, the paint event that draws nothing is what
    // removes the bar's old pixels.
    update();
}

QSize ThinBar::sizeHint() const { return {96, static_cast<int>(std::ceil(height_))}; }

double ThinBar::fillWidth(double value, double width, double height) {
    if (!(value > kHiddenAtOrBelow)) return 0.0;  // also hides NaN
    // In a bar 100 wide and 4 high, 0.5 gives 50, 0.01 gives 1 and is raised to 4, and 1.3 stops
    // at 100.
    const double level = value >= 1.0 ? width : value * width;
    return std::max(height, level);
}

void ThinBar::forEachShape(const FillShapeSink& shape) const {
    const double width = this->width();
    shape(FillShape::capsule(QRectF(0.0, 0.0, width, height_), Theme::white(0.08)));
    const double fill = fillWidth(value_, width, height_);
    if (fill <= 0.0) return;
    // The gradient spans the fill, not the track, so the end colour sits at the fill's tip at
    // every level.
    shape(FillShape::gradient(QRectF(0.0, 0.0, fill, height_), std::min(fill, height_) / 2.0,
                              FillShape::Axis::horizontal, 0.0, fill, tint_, tintEnd_.value_or(tint_)));
}

void ThinBar::paintEvent(QPaintEvent* /*event*/) {
    if (drawnElsewhere_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    forEachShape([&](const FillShape& shape) { shape.paint(painter); });
}

}  // namespace corvatune
