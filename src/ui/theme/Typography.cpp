/*
 * Builds fonts from layout sizes, scaled to three quarters.
 */
#include "ui/theme/Typography.h"

namespace corvatune {
namespace {

constexpr double kTypographicPointsPerLayoutPoint = 72.0 / 96.0;

}  // namespace

QFont systemFont(double points, QFont::Weight weight) {
    QFont font;
    // A layout size of 16 becomes 12 typographic points.
    font.setPointSizeF(points * kTypographicPointsPerLayoutPoint);
    font.setWeight(weight);
    return font;
}

}  // namespace corvatune
