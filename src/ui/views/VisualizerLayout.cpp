/*
 * Turns a canvas size and form into the measurements that the drawing code places its layers by.
 * `make` fixes the proportions; the other methods derive radii, rings and strip bars from those
 * stored values and the flashes passed in, so they need a layout that `make` has filled. Rings and
 * the corner check both build on `orbRadius`.
 */
#include "ui/views/VisualizerLayout.h"

#include <algorithm>

namespace corvatune {
namespace {

constexpr double kRingThreshold = 0.03;

QColor atOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

}  // namespace

VisualizerLayout VisualizerLayout::make(QSizeF size, bool compact, bool showHistory) {
    VisualizerLayout layout;
    const double w = size.width();
    const double h = size.height();
    layout.size = size;
    layout.compact = compact;
    // The compact form overrides a request for the strip, so the full form below can test
    // `showHistory` alone.
    layout.history = showHistory && !compact;
    if (compact) {
        layout.margin = 6;
        layout.visualHeight = h;
        layout.sizeBasis = std::min(h, w);
        layout.centre = {w / 2, h / 2};
        layout.orbRadiusFactor = 0.34;
        layout.bandsUsed = 36;
        layout.ribbonAmplitude = 0.4 * h;
        layout.sparkles = false;
        return layout;
    }
    layout.margin = 28;
    layout.visualHeight = showHistory ? 0.64 * h : h;
    layout.sizeBasis = std::min(layout.visualHeight, w);
    layout.centre = showHistory ? QPointF(w / 2, 0.57 * layout.visualHeight) : QPointF(w / 2, h / 2);
    layout.orbRadiusFactor = 0.3;
    layout.bandsUsed = 44;
    layout.ribbonAmplitude = 0.34 * layout.visualHeight;
    layout.sparkles = true;
    return layout;
}

double VisualizerLayout::orbRadius(double kick) const { return sizeBasis * orbRadiusFactor * (1 + 0.14 * kick); }

// Pairs the full-kick orb with the kick ring's whole travel, which also bounds the snare's shorter
// one; the travel factors must match `kickRing`. With a basis of 192 in the full form, the glow
// reaches 157.6 and the ring 157.3, giving about 159.6.
double VisualizerLayout::roundReach() const {
    const double glow = 2.4 * orbRadius(1.0);
    const double ring = 1.05 * orbRadius(1.0) + sizeBasis * (compact ? 0.3 : 0.46);
    return std::max(glow, ring) + 2.0;  // half the widest stroke and the antialiasing pixel
}

bool VisualizerLayout::avoidsCorners(double cornerRadius) const {
    if (margin < cornerRadius) return false;
    const double reach = roundReach();
    const bool clearOfLeft = centre.x() - reach >= cornerRadius;
    const bool clearOfRight = centre.x() + reach <= size.width() - cornerRadius;
    const bool clearOfTop = centre.y() - reach >= cornerRadius;
    const bool clearOfBottom = centre.y() + reach <= size.height() - cornerRadius;
    // The round layers miss a corner square once they clear it on either axis, so one side per
    // corner is enough.
    return (clearOfLeft || clearOfTop) && (clearOfRight || clearOfTop) && (clearOfLeft || clearOfBottom) &&
           (clearOfRight || clearOfBottom);
}

VisualizerLayout::Ring VisualizerLayout::kickRing(double kick) const {
    // The negated comparison also sends NaN to the empty ring, whose invalid colour makes
    // `visible` false.
    if (!(kick > kRingThreshold)) return {};
    const double travel = compact ? 0.3 : 0.46;
    // With a basis of 192 in the full form, a kick of 1 gives radius 68.9, and 0.5 gives 108.9 at
    // half the opacity.
    return {1.05 * orbRadius(kick) + (1 - kick) * sizeBasis * travel, atOpacity(Qt::white, 0.28 * kick),
            compact ? 1.0 : 1.5};
}

VisualizerLayout::Ring VisualizerLayout::snareRing(double kick, double snare, const Theme::Accent& accent) const {
    if (!(snare > kRingThreshold)) return {};
    const double travel = compact ? 0.22 : 0.34;
    return {1.05 * orbRadius(kick) + (1 - snare) * sizeBasis * travel, atOpacity(accent.b, 0.28 * snare),
            compact ? 1.0 : 1.5};
}

QRectF VisualizerLayout::historyRect() const {
    const double h = size.height();
    // Starts 4 below the picture and ends 22 above the canvas bottom: 300 high gives 196 to 278.
    return {margin, visualHeight + 4, size.width() - 2 * margin, h - visualHeight - 26};
}

LevelBars VisualizerLayout::historyBars() const {
    const QRectF strip = historyRect();
    LevelBars bars;
    bars.left = strip.left();
    bars.barWidth = 3;
    bars.gap = 2;
    bars.count = LevelBars::countFor(strip.width(), bars.barWidth, bars.gap);
    bars.baseline = strip.top() + 0.64 * strip.height();
    bars.maxHeight = 0.64 * strip.height();
    bars.bottomLimit = strip.bottom();
    return bars;
}

}  // namespace corvatune
