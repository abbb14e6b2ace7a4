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

}  // namespace corvatune
