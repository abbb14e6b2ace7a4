#include "ui/theme/CanvasDrawing.h"

#include <algorithm>
#include <cmath>

namespace corvatune {
namespace {

QColor asSrgb(const QColor& color) {
    return color.isValid() ? color.toRgb() : QColor(Qt::white);
}

}  // namespace

void smooth(QPainterPath& path, std::span<const QPointF> points) {
    if (points.size() < 2) return;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF& previous = points[i - 1];
        path.quadTo(previous, (previous + points[i]) / 2.0);
    }
    path.lineTo(points.back());
}

// The path starts at the first point, runs straight to the midpoint of the first pair, bends
// through each quadratic piece (from one midpoint to the next, pulled towards the point between)
// and runs straight from the last midpoint to the last point. With evenly spaced x, each quadratic
// piece moves linearly in x, so its parameter is the fraction of the way across.
CurveSample smoothCurveAt(std::span<const QPointF> points, double x) {
    const std::size_t n = points.size();
    if (n == 0) return {};
    if (n == 1 || x <= points.front().x()) return {points.front().y(), 0};
    if (x >= points.back().x()) return {points.back().y(), 0};
    const double step = (points.back().x() - points.front().x()) / static_cast<double>(n - 1);
    const double position = (x - points.front().x()) / step;  // in points
    const auto line = [](QPointF a, QPointF b, double xAt) {
        const double slope = (b.y() - a.y()) / (b.x() - a.x());
        return CurveSample{a.y() + slope * (xAt - a.x()), slope};
    };
    if (position <= 0.5) return line(points[0], (points[0] + points[1]) / 2.0, x);
    if (position >= static_cast<double>(n) - 1.5) return line((points[n - 2] + points[n - 1]) / 2.0, points[n - 1], x);
    const auto i = static_cast<std::size_t>(std::floor(position + 0.5));  // the piece's control point
    const QPointF start = (points[i - 1] + points[i]) / 2.0;
    const QPointF end = (points[i] + points[i + 1]) / 2.0;
    const double t = (x - start.x()) / (end.x() - start.x());
    const double u = 1 - t;
    const double y = u * u * start.y() + 2 * t * u * points[i].y() + t * t * end.y();
    const double dydt = 2 * u * (points[i].y() - start.y()) + 2 * t * (end.y() - points[i].y());
    return {y, dydt / (end.x() - start.x())};
}

QColor mixColor(const QColor& a, const QColor& b, double t) {
    const double f = t > 0.0 ? std::min(t, 1.0) : 0.0;  // NaN fails the comparison
    const QColor from = asSrgb(a);
    const QColor to = asSrgb(b);
    const auto channel = [f](float x, float y) { return x + static_cast<float>(f) * (y - x); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), 1.0f);
}

}  // namespace corvatune
