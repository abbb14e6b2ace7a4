/*
 * Scatters a fixed set of white dots and recomputes their alpha from the time and hat level on
 * every call, so nothing is kept between frames.
 */
#include "ui/views/Sparkles.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvatune {

// Multiplying by a prime and taking a remainder scatters the dots without a random source: index 1
// gives 7919 % 997 = 940, so x lies 940/997 of the way between the margins.
QPointF Sparkles::position(const VisualizerLayout& layout, int index) {
    const double mg = layout.margin;
    const double vh = layout.visualHeight;
    const auto j = static_cast<std::int64_t>(index);
    const double x = mg + (layout.size.width() - 2 * mg) * static_cast<double>((7919 * j) % 997) / 997.0;
    const double y = 10 + (vh - 20) * static_cast<double>((104729 * j) % 991) / 991.0;
    return {x, y};
}

double Sparkles::opacity(int index, double time, double hat) {
    // The pattern's tick: the integer part of 14·time, kept in range for any time value.
    const double ticks = std::trunc(14 * time);
    // The bound is a multiple of 53, so wrapping leaves the phase unchanged while 17·k14 stays
    // well inside 64 bits.
    const auto k14 = static_cast<std::int64_t>(std::fmod(std::isfinite(ticks) ? ticks : 0.0, 53.0 * 1e9));
    std::int64_t phase = (17 * k14 + 31 * static_cast<std::int64_t>(index)) % 53;
    if (phase < 0) phase += 53;  // a negative time still gives a pattern in range
    return 0.05 + 0.75 * hat * static_cast<double>(phase) / 53.0;
}

void Sparkles::paint(QPainter& painter, const VisualizerLayout& layout, double time, double hat) {
    const double radius = kDiameter / 2;
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int j = 0; j < kCount; ++j) {
        QColor color(Qt::white);
        color.setAlphaF(static_cast<float>(std::clamp(opacity(j, time, hat), 0.0, 1.0)));
        painter.setBrush(color);
        painter.drawEllipse(position(layout, j), radius, radius);
    }
    painter.restore();
}

}  // namespace corvatune
