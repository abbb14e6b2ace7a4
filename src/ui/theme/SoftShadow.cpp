#include "ui/theme/SoftShadow.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace corvatune {
namespace {

constexpr int kStops = 10;

}  // namespace

double circleShadowReach(double blurRadius) { return std::max(blurRadius, 0.0) * 1.5; }

void paintCircleShadow(QPainter& painter, QPointF centre, double radius, const QColor& color, double blurRadius) {
    if (radius <= 0.0 || color.alpha() == 0) return;
    const double sigma = std::max(blurRadius / 2.0, 0.25);
    const double outer = radius + circleShadowReach(blurRadius) + 0.5;
    QRadialGradient gradient(centre, outer);
    const QColor rgb = color.toRgb();
    for (int i = 0; i <= kStops; ++i) {
        const double position = static_cast<double>(i) / kStops;
        const double r = outer * position;
        // Coverage across a blurred straight edge: half the complementary error function.
        const double coverage = 0.5 * std::erfc((r - radius) / (sigma * std::sqrt(2.0)));
        QColor stop = rgb;
        stop.setAlphaF(static_cast<float>(rgb.alphaF() * coverage));
        gradient.setColorAt(position, stop);
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, outer, outer);
    painter.restore();
}

}  // namespace corvatune
