/*
 * Maps a series of values to points in a rectangle, then paints the fading area, the line over it
 * and the dot last. One curve serves both as the stroked line and as the area's upper boundary,
 * and the dot uses the same point mapping, so the three stay aligned.
 */
#include "ui/views/Sparkline.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVarLengthArray>
#include <algorithm>

#include "ui/theme/CanvasDrawing.h"

namespace corvatune {
namespace {

constexpr double kDotDiameter = 5.0;

QColor atOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// The comparison is also false for NaN, which therefore counts as 0.
double clampedValue(float value) { return value > 0.0f ? std::min(static_cast<double>(value), 1.0) : 0.0; }

}  // namespace

QPointF Sparkline::point(const QRectF& rect, std::span<const float> values, std::size_t index) {
    const double w = rect.width();
    const double h = rect.height();
    const double x = w * static_cast<double>(index) / static_cast<double>(values.size() - 1);
    // With a height of 20, value 0 gives y = 19 and value 1 gives y = 1.
    const double y = h - (h - 2) * clampedValue(values[index]) - 1;
    return rect.topLeft() + QPointF(x, y);
}

QColor Sparkline::fadeColor(const QColor& tint, bool top) { return atOpacity(tint, top ? kFadeTopOpacity : 0.0); }

FillShape Sparkline::dot(const QRectF& rect, std::span<const float> values) {
    return FillShape::circle(point(rect, values, values.size() - 1), kDotDiameter / 2, Qt::white);
}

void Sparkline::paint(QPainter& painter, const QRectF& rect, std::span<const float> values, const QColor& tint) {
    if (values.size() < 2) return;
    // Up to 64 points stay on the stack; a longer series moves to the heap.
    QVarLengthArray<QPointF, 64> points;
    for (std::size_t j = 0; j < values.size(); ++j) points.append(point(rect, values, j));
    const std::span<const QPointF> line(points.data(), static_cast<std::size_t>(points.size()));

    QPainterPath curve;
    curve.moveTo(line.front());
    smooth(curve, line);

    QPainterPath area = curve;
    // Going along the bottom makes the copy a closed region to fill, while the original curve
    // stays open so that its stroke does not trace the sides.
    area.lineTo(rect.bottomRight());
    area.lineTo(rect.bottomLeft());
    area.closeSubpath();
    QLinearGradient fade(rect.topLeft(), rect.bottomLeft());
    fade.setColorAt(0.0, fadeColor(tint, true));
    fade.setColorAt(1.0, fadeColor(tint, false));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(area, fade);
    painter.strokePath(curve, QPen(tint, kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    dot(rect, values).paint(painter);
    painter.restore();
}

}  // namespace corvatune
