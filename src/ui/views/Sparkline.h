#pragma once

#include <QColor>
#include <QRectF>
#include <span>

#include "ui/theme/FillShape.h"

class QPainter;

namespace corvatune {

/// A small load-history line: a smooth curve through the values (oldest at the left, newest at
/// the right edge), a fading area under it, and a white dot on the newest value. Values are
/// clamped to 0…1 and span from 1 below the top to 1 above the bottom. Fewer than two values
/// draw nothing. Pure function; any thread owning the painter.
struct Sparkline {
    static constexpr double kLineWidth = 1.5;
    static constexpr double kFadeTopOpacity = 0.32;

    static QPointF point(const QRectF& rect, std::span<const float> values, std::size_t index);
    /// The area's fade runs from the tint at kFadeTopOpacity at the rectangle's top to clear at its bottom.
    static QColor fadeColor(const QColor& tint, bool top);
    /// The dot on the newest value (needs at least one value).
    static FillShape dot(const QRectF& rect, std::span<const float> values);
    static void paint(QPainter& painter, const QRectF& rect, std::span<const float> values, const QColor& tint);
};

}  // namespace corvatune
