/*
 * Derives a row of equal bars from a rectangle and the number of loads, and gives it out as shapes
 * and as labels. Every position follows from the bar width; where that is not above zero, neither
 * shapes nor labels are produced. The shapes go to a sink, so `paint` and other callers get the
 * same ones in the same order.
 */
#include "ui/views/CoreBars.h"

#include <QPainter>
#include <algorithm>

#include "ui/theme/Theme.h"
#include "ui/theme/Typography.h"
#include "ui/views/PreparedText.h"

namespace corvatune {
namespace {

constexpr double kFlashThreshold = 0.03;
constexpr double kDotDiameter = 4;

// Written so that a NaN load fails the comparison and counts as 0, as a negative one does.
double clampedLoad(double load) { return load > 0 ? std::min(load, 1.0) : 0.0; }

QColor whiteAtClamped(double opacity) { return whiteAt(std::clamp(opacity, 0.0, 1.0)); }

}  // namespace

// For example, 8 bars in 155 points with gaps of 5 are (155 - 35) / 8 = 15 wide. With too many
// bars the result is negative, so callers test it before drawing.
double CoreBars::barWidth(double width) const {
    const auto n = static_cast<double>(loads.size());
    return n > 0 ? (width - gap * (n - 1)) / n : 0.0;
}

QRectF CoreBars::trackRect(const QRectF& rect, std::size_t index) const {
    const double bw = barWidth(rect.width());
    return {rect.left() + (bw + gap) * static_cast<double>(index), rect.top(), bw, rect.height() - kLabelHeight};
}

// Grows upwards from the track's bottom; `index` must be below the number of loads. In a track 100
// high with bars 15 wide, a load of 0.5 fills 50, while 0.05 would fill 5 and is raised to 15.
QRectF CoreBars::fillRect(const QRectF& rect, std::size_t index) const {
    const QRectF track = trackRect(rect, index);
    const double f = std::max(track.height() * clampedLoad(loads[index]), track.width());
    return {track.left(), track.bottom() - f, track.width(), f};
}

double CoreBars::flash(std::size_t index) const { return index < flashes.size() ? std::min(flashes[index], 1.0) : 0.0; }

bool CoreBars::showsLabel(const QRectF& rect, std::size_t index) const {
    return barWidth(rect.width()) >= kMinimumLabelledWidth && index < names.size();
}

void CoreBars::forEachShape(const QRectF& rect, const FillShapeSink& shape) const {
    const double bw = barWidth(rect.width());
    if (loads.empty() || !(bw > 0)) return;
    const double radius = bw / 2;
    for (std::size_t i = 0; i < loads.size(); ++i) {
        const QRectF track = trackRect(rect, i);
        const QRectF fill = fillRect(rect, i);
        const double f = flash(i);
        // A rectangle no higher than the label strip leaves no track, but the fill is still drawn
        // at its minimum height.
        if (track.height() > 0) shape(FillShape::solid(track, radius, whiteAt(0.07)));
        shape(FillShape::gradient(fill, radius, FillShape::Axis::vertical, track.bottom(), fill.top(), colors[0],
                                  colors[1]));
        // The wash comes after the fill so that it lightens both fill and track. The dot's centre
        // is 6 above the fill, so at full load it lies above the track and outside `rect`.
        if (f > kFlashThreshold) {
            if (track.height() > 0) shape(FillShape::solid(track, radius, whiteAtClamped(0.42 * f)));
            shape(FillShape::circle(QPointF(fill.center().x(), fill.top() - 6), kDotDiameter / 2, whiteAtClamped(f)));
        }
    }
}

// The labels lie under the tracks, clear of every shape, so they may follow them.
void CoreBars::paintLabels(QPainter& painter, const QRectF& rect) const {
    if (loads.empty() || !(barWidth(rect.width()) > 0)) return;
    const QFont labelFont = systemFont(8.5, QFont::Medium);
    for (std::size_t i = 0; i < loads.size(); ++i) {
        if (!showsLabel(rect, i)) continue;
        const QRectF track = trackRect(rect, i);
        // The box is 16 high with its middle 5 above the bottom of `rect`, so it reaches 3 below
        // it.
        const QRectF label(track.left(), rect.bottom() - 5 - 8, track.width(), 16);
        PreparedText::draw(painter, label, Qt::AlignHCenter, names[i], labelFont,
                           flash(i) > kBrightLabelFlash ? Theme::text : Theme::text3);
    }
}

void CoreBars::paint(QPainter& painter, const QRectF& rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    forEachShape(rect, [&](const FillShape& shape) { shape.paint(painter); });
    paintLabels(painter, rect);
    painter.restore();
}

}  // namespace corvatune
