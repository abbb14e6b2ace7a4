#pragma once

#include <QPainterPath>
#include <QRectF>

namespace corvatune {

/// The rounded shapes every control and card is built from. Pure functions; any thread.

/// A rectangle with rounded corners of `radius` (clamped to half the shorter side).
QPainterPath roundedRect(const QRectF& rect, double radius);

/// A capsule: fully rounded ends along the longer side.
QPainterPath capsule(const QRectF& rect);

}  // namespace corvatune
