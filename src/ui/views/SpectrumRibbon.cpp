/*
 * Turns band levels into three mirrored rows of increasing smoothness and paints each as a filled
 * band around the centre line, with a stroke along the top of the least smoothed one. The caller
 * first builds the rows from the bands and the time, then hands them to the paint call, which
 * keeps no state. Each fill is tried as a direct pixel write first and falls back to a painter
 * path. Both routes take their points from the same edge function, so they describe the same
 * outline.
 */
#include "ui/views/SpectrumRibbon.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/theme/CanvasDrawing.h"
#include "ui/theme/GradientRamp.h"
#include "ui/theme/PixelShapes.h"

namespace corvatune {
namespace {

// Rows shorter than this draw nothing, which also keeps the division by m - 1 in pointX away from
// zero.
constexpr int kMinimumPoints = 3;

using Layer = SpectrumRibbon::Layer;
constexpr Layer kBack = SpectrumRibbon::kBack;
constexpr Layer kMiddle = SpectrumRibbon::kMiddle;
constexpr Layer kFront = SpectrumRibbon::kFront;

QColor atOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

double pointX(const VisualizerLayout& layout, std::size_t j, std::size_t m) {
    const double mg = layout.margin;
    return mg + (layout.size.width() - 2 * mg) * static_cast<double>(j) / static_cast<double>(m - 1);
}

// Fills `points` with the top or bottom edge of a layer; a fixed buffer keeps the frame heap-free.
using EdgePoints = std::array<QPointF, SpectrumRibbon::kMaxPoints>;

// The returned span points into the caller's buffer, so the buffer must outlive it, and u must
// hold no more than kMaxPoints values. A negative offset puts the edge above the centre line,
// because y grows downwards.
std::span<const QPointF> edge(EdgePoints& points, const VisualizerLayout& layout, std::span<const double> u,
                              double offsetPerLevel) {
    const double cy = layout.centre.y();
    for (std::size_t j = 0; j < u.size(); ++j) points[j] = {pointX(layout, j, u.size()), cy + offsetPerLevel * u[j]};
    return {points.data(), u.size()};
}

double amplitudeOf(const VisualizerLayout& layout, const Layer& layer) { return SpectrumRibbon::amplitude(layout, layer); }

void paintLayerFill(QPainter& painter, const std::optional<PixelShapes::PixelTarget>& pixels,
                    const VisualizerLayout& layout, std::span<const double> u, const Layer& layer,
                    const Theme::Accent& accent) {
    if (u.size() < kMinimumPoints) return;
    const double mg = layout.margin;
    const double rampEnd = layout.size.width() - mg;
    const double amplitude = amplitudeOf(layout, layer);
    const std::array<QGradientStop, 3> stops{{{0.0, atOpacity(accent.a, layer.fillOpacity)},
                                              {0.5, atOpacity(accent.b, layer.fillOpacity)},
                                              {1.0, atOpacity(accent.a, layer.fillOpacity)}}};
    if (pixels.has_value()) {
        EdgePoints top;
        EdgePoints bottom;
        const auto topPoints = edge(top, layout, u, -amplitude);
        edge(bottom, layout, u, 0.82 * amplitude);
        // The bottom edge has to run right to left so that it carries on from the right end of the
        // top edge. Just the first u.size() entries are turned round; the rest of the buffer holds
        // no points of this row.
        std::reverse(bottom.begin(), bottom.begin() + static_cast<std::ptrdiff_t>(u.size()));
        // When this returns false, the same band with the same colour stops goes through the
        // painter below.
        if (PixelShapes::plusFillBand(*pixels, topPoints, std::span<const QPointF>(bottom.data(), u.size()),
                                      GradientRamp(stops), mg, rampEnd)) {
            return;
        }
    }
    QLinearGradient gradient(mg, 0, rampEnd, 0);
    gradient.setStops(QGradientStops(stops.begin(), stops.end()));
    painter.fillPath(SpectrumRibbon::layerShape(layout, u, amplitude), gradient);
}

void paintFills(QPainter& painter, const VisualizerLayout& layout, const SpectrumRibbon::Rows& rows,
                const Theme::Accent& accent) {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setPen(Qt::NoPen);
    // The fills are most of the ribbon's cost: written straight into the pixels where the painter
    // allows it, with the same result.
    const auto pixels = PixelShapes::PixelTarget::of(painter);
    paintLayerFill(painter, pixels, layout, rows.fivePasses.view(), kBack, accent);
    paintLayerFill(painter, pixels, layout, rows.threePasses.view(), kMiddle, accent);
    paintLayerFill(painter, pixels, layout, rows.onePass.view(), kFront, accent);
    painter.restore();
}

// Runs after paintFills has restored the painter, so the stroke uses the caller's composition mode
// and not the additive one.
void paintTopEdge(QPainter& painter, const VisualizerLayout& layout, const SpectrumRibbon::Rows& rows) {
    const std::span<const double> u = rows.onePass.view();
    if (u.size() < kMinimumPoints) return;
    painter.save();
    QPen pen(SpectrumRibbon::edgeColor(), SpectrumRibbon::kEdgeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(SpectrumRibbon::topEdge(layout, u, amplitudeOf(layout, kFront)), pen);
    painter.restore();
}

}  // namespace

QColor SpectrumRibbon::edgeColor() { return atOpacity(Qt::white, 0.55); }

double SpectrumRibbon::amplitude(const VisualizerLayout& layout, const Layer& layer) {
    return layer.amplitudeShare * layout.ribbonAmplitude;
}

std::span<const QPointF> SpectrumRibbon::edgePoints(std::array<QPointF, kMaxPoints>& points,
                                                    const VisualizerLayout& layout, std::span<const double> u,
                                                    double offsetPerLevel) {
    // Values beyond kMaxPoints are cut off here, since edge relies on the row fitting its buffer.
    return edge(points, layout, u.first(std::min(u.size(), kMaxPoints)), offsetPerLevel);
}

QColor SpectrumRibbon::fillColorAt(const VisualizerLayout& layout, const Layer& layer, const Theme::Accent& accent,
                                   double x) {
    const double mg = layout.margin;
    const double span = layout.size.width() - 2 * mg;
    // A layout no wider than its two margins leaves no span to divide by, so every x then takes
    // the colour of the left end.
    const double f = span > 0 ? std::clamp((x - mg) / span, 0.0, 1.0) : 0.0;
    // The share of the second colour is a triangle over the width: f = 0 gives 0, f = 0.25 gives
    // 0.5, f = 0.5 gives 1, and f = 1 is back at 0.
    QColor color = mixColor(accent.a, accent.b, 1.0 - std::abs(2.0 * f - 1.0));
    color.setAlphaF(static_cast<float>(layer.fillOpacity));
    return color;
}

SpectrumRibbon::Values SpectrumRibbon::mirrored(std::span<const float> bands, double time, int bandsUsed) {
    // A negative bandsUsed is raised to 0 before the cast, which would otherwise turn it into a
    // huge count.
    const std::size_t kept = std::min({bands.size(), static_cast<std::size_t>(std::max(bandsUsed, 0)), kMaxBands});
    std::array<double, kMaxBands> breathing{};
    for (std::size_t i = 0; i < kept; ++i) {
        // A silent band still moves between 0.015 and 0.055, so the ribbon never collapses to a
        // line. The phase step of 0.35 per band makes the swell travel along the ribbon instead of
        // lifting all of it at once.
        const double v = bands[i] + 0.035 + 0.02 * std::sin(1.3 * time + 0.35 * static_cast<double>(i));
        breathing[i] = std::min(v, 1.0);
    }
    Values out;
    if (kept == 0) return out;
    // Three kept bands a, b, c become c, b, a, b, c, which is 2·3 − 1 = 5 values. The second loop
    // starts at 1 so that the lowest band stands in the middle once.
    for (std::size_t i = 0; i < kept; ++i) out.v[out.count++] = breathing[kept - 1 - i];
    for (std::size_t i = 1; i < kept; ++i) out.v[out.count++] = breathing[i];
    return out;
}

void SpectrumRibbon::smoothPass(Values& values) {
    const std::size_t n = values.count;
    if (n == 0) return;
    // Each result must come from the neighbours as they were before this pass; without the copy,
    // the left neighbour would already be smoothed. The row 0, 4, 0 becomes 1, 2, 1.
    std::array<double, kMaxPoints> source = values.v;
    for (std::size_t i = 0; i < n; ++i) {
        const double left = i > 0 ? source[i - 1] : source[i];
        const double right = i + 1 < n ? source[i + 1] : source[i];
        values.v[i] = 0.25 * (left + 2 * source[i] + right);
    }
}

// The passes build up on one working row, giving 1, then 1 + 2 = 3, then 3 + 2 = 5, so each copy
// has to be taken before the next pass runs.
SpectrumRibbon::Rows SpectrumRibbon::rows(std::span<const float> bands, double time, int bandsUsed) {
    Rows rows;
    Values values = mirrored(bands, time, bandsUsed);
    smoothPass(values);
    rows.onePass = values;
    smoothPass(values);
    smoothPass(values);
    rows.threePasses = values;
    smoothPass(values);
    smoothPass(values);
    rows.fivePasses = values;
    return rows;
}

QPainterPath SpectrumRibbon::topEdge(const VisualizerLayout& layout, std::span<const double> u, double amplitude) {
    QPainterPath path;
    if (u.size() < kMinimumPoints) return path;
    EdgePoints top;
    const auto points = edge(top, layout, u, -amplitude);
    path.moveTo(points.front());
    smooth(path, points);
    return path;
}

QPainterPath SpectrumRibbon::layerShape(const VisualizerLayout& layout, std::span<const double> u, double amplitude) {
    QPainterPath path;
    if (u.size() < kMinimumPoints) return path;
    EdgePoints top;
    EdgePoints bottom;
    const auto topPoints = edge(top, layout, u, -amplitude);
    edge(bottom, layout, u, 0.82 * amplitude);
    std::reverse(bottom.begin(), bottom.begin() + static_cast<std::ptrdiff_t>(u.size()));
    path.moveTo(topPoints.front());
    smooth(path, topPoints);
    // The reversed bottom edge begins at the right, so this line is the band's right side and
    // closing the path adds the left one.
    path.lineTo(bottom.front());
    smooth(path, std::span<const QPointF>(bottom.data(), u.size()));
    path.closeSubpath();
    return path;
}

void SpectrumRibbon::paint(QPainter& painter, const VisualizerLayout& layout, const Rows& rows,
                           const Theme::Accent& accent) {
    paintFills(painter, layout, rows, accent);
    paintTopEdge(painter, layout, rows);
}

}  // namespace corvatune
