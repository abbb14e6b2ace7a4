/*
 * Samples a Gaussian edge profile into the stops of one radial gradient and fills an ellipse with
 * it. Extent and coverage derive from the same blur radius, so the gradient ends where the profile
 * has all but vanished.
 */
#include "ui/theme/SoftShadow.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace corvatune {
// Three standard deviations: a blur of 20 gives a sigma of 10 and a reach of 30.
double circleShadowReach(double blurRadius) { return std::max(blurRadius, 0.0) * 1.5; }

double circleShadowExtent(double radius, double blurRadius) { return radius + circleShadowReach(blurRadius) + 0.5; }

// The floor keeps the division in the coverage finite when the blur is zero.
double circleShadowSigma(double blurRadius) { return std::max(blurRadius / 2.0, 0.25); }

// Coverage across a blurred straight edge: half the complementary error function.
double circleShadowCoverage(double distance, double radius, double blurRadius) {
    const double sigma = circleShadowSigma(blurRadius);
    // Exactly 0.5 on the circle's edge, where the argument is zero.
    return 0.5 * std::erfc((distance - radius) / (sigma * std::sqrt(2.0)));
}

void paintCircleShadow(QPainter& painter, QPointF centre, double radius, const QColor& color, double blurRadius) {
    if (radius <= 0.0 || color.alpha() == 0) return;
    const double outer = circleShadowExtent(radius, blurRadius);
    QRadialGradient gradient(centre, outer);
    const QColor rgb = color.toRgb();
    for (int i = 0; i <= kCircleShadowStops; ++i) {
        const double position = static_cast<double>(i) / kCircleShadowStops;
        const double coverage = circleShadowCoverage(outer * position, radius, blurRadius);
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
