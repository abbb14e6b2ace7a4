#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <array>
#include <span>

#include "ui/theme/FillShape.h"

class QPainter;

namespace corvatune {

/// One vertical bar per CPU core: a faint track, a gradient fill for the core's load (never
/// shorter than the bar is wide, so an idle core shows a round cap), a white wash and a dot above
/// the fill while the core's key flashes, and the core's note name under bars wide enough to
/// hold it. The bottom 16 points are kept for the names. Pure functions; any thread owning the
/// painter.
struct CoreBars {
    static constexpr double kLabelHeight = 16;
    static constexpr double kMinimumLabelledWidth = 14;
    /// A name shows bright while its bar's flash is above this.
    static constexpr double kBrightLabelFlash = 0.1;

    std::span<const double> loads;
    std::span<const double> flashes;  ///< may be shorter than `loads`: missing entries are 0
    std::span<const QString> names;   ///< may be shorter than `loads` or empty
    std::array<QColor, 2> colors;     ///< bottom and top of the fill
    double gap = 5;

    double barWidth(double width) const;
    QRectF trackRect(const QRectF& rect, std::size_t index) const;
    QRectF fillRect(const QRectF& rect, std::size_t index) const;
    /// The flash of bar `index`, at most 1 (0 where there is none).
    double flash(std::size_t index) const;
    bool showsLabel(const QRectF& rect, std::size_t index) const;

    /// The bars' shapes in `rect`, in drawing order: what moves with every frame.
    void forEachShape(const QRectF& rect, const FillShapeSink& shape) const;
    /// The note names under the bars (they change only with the notes and a flash's brightness).
    void paintLabels(QPainter& painter, const QRectF& rect) const;
    void paint(QPainter& painter, const QRectF& rect) const;
};

}  // namespace corvatune
