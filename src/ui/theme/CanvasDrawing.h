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

/// The curve `smooth` draws through `points` (taken from the path's current point at the first),
/// as a function of x: its height and slope at `x`. Holds for points evenly spaced in x and
/// increasing, where each of the curve's pieces is a function of x; outside the points' span the
/// nearest end's height, with slope 0. For the renderers that draw the curve column by column.
struct CurveSample {
    double y = 0;
    double slope = 0;
};
CurveSample smoothCurveAt(std::span<const QPointF> points, double x);

/// The opaque colour `t` of the way from `a` to `b` in sRGB. `t` is clamped to 0…1 (negative or
/// not-a-number counts as 0); an invalid colour counts as white; the inputs' alpha is ignored.
QColor mixColor(const QColor& a, const QColor& b, double t);

}  // namespace corvatune
