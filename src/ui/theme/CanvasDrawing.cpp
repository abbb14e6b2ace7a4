#include "ui/theme/CanvasDrawing.h"

#include <algorithm>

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

QColor mixColor(const QColor& a, const QColor& b, double t) {
    const double f = t > 0.0 ? std::min(t, 1.0) : 0.0;  // NaN fails the comparison
    const QColor from = asSrgb(a);
    const QColor to = asSrgb(b);
    const auto channel = [f](float x, float y) { return x + static_cast<float>(f) * (y - x); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), 1.0f);
}

}  // namespace corvatune
