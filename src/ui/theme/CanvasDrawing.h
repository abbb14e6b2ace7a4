#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <span>

namespace corvatune {

/// Drawing helpers for canvas views. Pure functions; any thread.

/// Appends a smooth curve through `points` to `path`: a quadratic segment to the midpoint of each
/// consecutive pair (the first of the pair as control point), then a line to the last point.
/// Does not move to the first point: the caller starts the path where the curve should begin.
/// Fewer than two points append nothing.
void smooth(QPainterPath& path, std::span<const QPointF> points);

/// The opaque colour `t` of the way from `a` to `b` in sRGB. `t` is clamped to 0…1 (negative or
/// not-a-number counts as 0); an invalid colour counts as white; the inputs' alpha is ignored.
QColor mixColor(const QColor& a, const QColor& b, double t);

}  // namespace corvatune
