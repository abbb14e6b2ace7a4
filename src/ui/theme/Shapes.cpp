/*
 * Builds rounded paths, limiting the radius to half the shorter side; a capsule uses exactly that
 * limit, so its ends are semicircles.
 */
#include "ui/theme/Shapes.h"

#include <algorithm>

namespace corvatune {

QPainterPath roundedRect(const QRectF& rect, double radius) {
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2.0);
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath capsule(const QRectF& rect) { return roundedRect(rect, std::min(rect.width(), rect.height()) / 2.0); }

}  // namespace corvatune
