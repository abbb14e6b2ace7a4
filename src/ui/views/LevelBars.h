#pragma once

#include <QRectF>
#include <span>

#include "ui/theme/Theme.h"

class QPainter;

namespace corvatune {

/// The output-level history drawn as a row of rounded bars over a short reflection: the oldest
/// samples at the left, dim and in the accent's first colour, the newest at the right, bright and
/// in its second colour. Shared by the visualiser's history strip and the stand-alone waveform
/// strip, which differ only in bar size and in where the row sits.
/// Pure functions; any thread that owns the painter.
struct LevelBars {
    static constexpr double kReflectionOpacity = 0.28;

    double left = 0;         ///< x of the first bar's leading edge
    double barWidth = 3;
    double gap = 2;
    int count = 8;           ///< bars drawn (they may overflow the width they were counted for)
    double baseline = 0;     ///< y the bars stand on; reflections start 2 below it
    double maxHeight = 0;    ///< height of a bar at level 1
    double bottomLimit = 0;  ///< reflections never reach below this y

    double pitch() const { return barWidth + gap; }

    /// How many bars of `pitch` fit a row `width` wide with `gap` after the last: never fewer than 8.
    static int countFor(double width, double barWidth, double gap);
    /// Height of a bar for a sample (clamped to 0…1): a gentle curve that lifts quiet levels,
    /// and never less than 2 so silence still draws a row of dots.
    double barHeight(float sample) const;
    /// Height of the reflection under a bar `barHeight` high.
    double reflectionHeight(double barHeight) const;
    /// The history sample shown by bar `index` of `count` (the middle of its share of the history).
    static std::size_t sampleIndex(int index, int count, std::size_t historySize);

    QRectF barRect(int index, float sample) const;
    QRectF reflectionRect(int index, float sample) const;
    /// Colour of bar `index` (opaque) and its opacity.
    QColor barColor(int index, const Theme::Accent& accent) const;
    double barOpacity(int index) const;
    static QColor withOpacity(QColor color, double opacity);

    /// Calls `shape(rect, cornerRadius, colour)` for every bar and reflection to fill, in drawing
    /// order: the one description of the row that every renderer draws. An empty history is silent.
    template <typename Shape>
    void forEachShape(std::span<const float> history, const Theme::Accent& accent, Shape&& shape) const {
        for (int i = 0; i < count; ++i) {
            const float sample = history.empty() ? 0.0f : history[sampleIndex(i, count, history.size())];
            const QColor color = barColor(i, accent);
            const double opacity = barOpacity(i);
            shape(barRect(i, sample), barWidth / 2.0, withOpacity(color, opacity));
            const QRectF reflection = reflectionRect(i, sample);
            if (reflection.height() > 0.0) shape(reflection, barWidth / 2.0, withOpacity(color, kReflectionOpacity * opacity));
        }
    }

    /// An empty history draws every bar as silent.
    void paint(QPainter& painter, std::span<const float> history, const Theme::Accent& accent) const;
};

}  // namespace corvatune
