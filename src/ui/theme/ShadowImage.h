#pragma once

#include <QImage>
#include <QPainterPath>

namespace corvatune {

/// Renders the soft shadow of `shape` (in its own coordinates) as an image: the shape filled with
/// `color`, blurred by a Gaussian of standard deviation `blurRadius / 2`. The image covers the
/// shape's bounds grown by `margin(blurRadius)` on every side; `origin` receives the position of
/// the image's top-left corner in the shape's coordinates. Costly: render once and reuse.
/// Threads: any (works on images only).
QImage renderShadow(const QPainterPath& shape, const QColor& color, double blurRadius, QPointF* origin);

/// How far a shadow of this blur radius reaches beyond its shape.
double shadowMargin(double blurRadius);

}  // namespace corvatune
