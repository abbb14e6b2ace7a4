/*
 * Turns a history of level samples into a row of bars with reflections, and draws it. Each bar
 * picks one sample, whose height, position, colour and opacity come from small functions without
 * state of their own, reading only the struct's geometry fields. The paint method walks the shapes
 * listed by the header's template and sends each to direct pixel writing or to QPainter, so both
 * routes draw the same geometry.
 */
#include "ui/views/LevelBars.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/theme/CanvasDrawing.h"
#include "ui/theme/PixelRoundedRect.h"
#include "ui/theme/Shapes.h"

namespace corvatune {
namespace {

constexpr int kMinimumCount = 8;
constexpr double kMinimumBarHeight = 2.0;
constexpr double kReflectionOffset = 2.0;

// The comparison is false for NaN as well, so a NaN sample counts as silence.
double clampedLevel(float sample) { return sample > 0.0f ? std::min(static_cast<double>(sample), 1.0) : 0.0; }

}  // namespace

QColor LevelBars::withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

int LevelBars::countFor(double width, double barWidth, double gap) {
    const double pitch = barWidth + gap;
    // Written as a negation so that a NaN pitch also ends here, before the division.
    if (!(pitch > 0.0)) return kMinimumCount;
    // The last bar needs no gap after it, so one is added to the width: 103 with bars of 3 and
    // gaps of 2 gives 105 / 5 = 21 bars. The cap below keeps the cast within int.
    const double fitting = std::floor((width + gap) / pitch);
    return fitting > kMinimumCount ? static_cast<int>(std::min(fitting, 100000.0)) : kMinimumCount;
}

double LevelBars::barHeight(float sample) const {
    // An exponent below 1 raises quiet levels: at a maxHeight of 20, a sample of 0.25 gives about
    // 7.6 instead of 5.
    return std::max(maxHeight * std::pow(clampedLevel(sample), 0.7), kMinimumBarHeight);
}

double LevelBars::reflectionHeight(double height) const {
    return std::min(std::max(0.42 * height, 1.5), bottomLimit - baseline);
}

std::size_t LevelBars::sampleIndex(int index, int count, std::size_t historySize) {
    if (historySize == 0 || count <= 0) return 0;
    const double share = static_cast<double>(historySize) / count;
    // With 64 samples and 8 bars the share is 8, so bar 0 reads sample 4 and bar 7 reads sample
    // 60.
    const auto position = static_cast<std::size_t>(std::max(share * (index + 0.5), 0.0));
    return std::min(historySize - 1, position);
}

QRectF LevelBars::barRect(int index, float sample) const {
    const double height = barHeight(sample);
    return {left + pitch() * index, baseline - height, barWidth, height};
}

QRectF LevelBars::reflectionRect(int index, float sample) const {
    return {left + pitch() * index, baseline + kReflectionOffset, barWidth, reflectionHeight(barHeight(sample))};
}

QColor LevelBars::barColor(int index, const Theme::Accent& accent) const {
    return mixColor(accent.a, accent.b, count > 1 ? static_cast<double>(index) / (count - 1) : 1.0);
}

double LevelBars::barOpacity(int index) const {
    const double f = count > 1 ? static_cast<double>(index) / (count - 1) : 1.0;
    return 0.16 + 0.84 * std::pow(f, 1.4);
}

// One fill per bar: a single path holding the whole row rasterises far slower in Qt's software
// renderer than the separate small fills, and on an image the fills are written straight into its
// pixels, a fraction of the cost of even the small ones.
void LevelBars::paint(QPainter& painter, std::span<const float> history, const Theme::Accent& accent) const {
    std::optional<PixelShapes::PixelTarget> pixels;
    if (painter.testRenderHint(QPainter::Antialiasing) &&
        painter.compositionMode() == QPainter::CompositionMode_SourceOver) {
        pixels = PixelShapes::PixelTarget::of(painter);
    }
    forEachShape(history, accent, [&](const QRectF& rect, double radius, const QColor& color) {
        // The choice is made per shape: one that the pixel route declines is still drawn, through
        // the painter.
        if (!pixels || !PixelShapes::fillRoundedRect(*pixels, rect, radius, color)) {
            painter.fillPath(roundedRect(rect, radius), color);
        }
    });
}

}  // namespace corvatune
