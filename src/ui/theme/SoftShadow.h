#pragma once

#include <QColor>
#include <QPointF>

class QPainter;

namespace corvatune {

/// Paints the blurred shadow of a circle directly, as a radial gradient that follows the edge
/// profile of a Gaussian-blurred disc. Cheap enough to repaint every frame with a changing colour
/// or blur, where caching a blurred image per colour would not pay. Threads: the painter's owner.
void paintCircleShadow(QPainter& painter, QPointF centre, double radius, const QColor& color, double blurRadius);

/// How far such a shadow reaches beyond its circle.
double circleShadowReach(double blurRadius);

/// The profile, for other renderers: the gradient reaches from the centre to `circleShadowExtent`
/// through kCircleShadowStops + 1 evenly spaced stops, each at `circleShadowCoverage` of the
/// colour's alpha.
inline constexpr int kCircleShadowStops = 10;
double circleShadowExtent(double radius, double blurRadius);
/// The standard deviation of the Gaussian the profile follows.
double circleShadowSigma(double blurRadius);
double circleShadowCoverage(double distance, double radius, double blurRadius);

}  // namespace corvatune
