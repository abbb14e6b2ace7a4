#include "ui/views/VisualizerGpu.h"

#include <algorithm>
#include <cmath>

#include "ui/theme/CanvasDrawing.h"
#include "ui/views/Sparkles.h"
#include "ui/views/SpectrumRibbon.h"

namespace corvatune {
namespace {

void addOrb(ShapeBatch& shapes, const VisualizerCanvas::OrbLook& look) {
    const auto square = [&](double radius) {
        return QRectF(look.centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    };
    if (look.glowRadius > 0) {
        shapes.addRadialGradient(square(look.glowRadius), look.centre, look.glowRadius, look.glowInner, look.glowOuter,
                                 look.glowRadius);
    }
    if (look.coreRadius > 0) {
        shapes.addRadialGradient(square(look.coreRadius), look.centre, look.coreRadius, look.coreInner, look.coreOuter,
                                 look.coreRadius);
    }
}

void addRing(ShapeBatch& shapes, const VisualizerLayout& layout, const VisualizerLayout::Ring& ring) {
    if (ring.visible()) shapes.addRing(layout.centre, ring.radius, ring.lineWidth, ring.color);
}

void addSparkles(ShapeBatch& shapes, const VisualizerLayout& layout, double time, double hat) {
    for (int j = 0; j < Sparkles::kCount; ++j) {
        QColor color(Qt::white);
        color.setAlphaF(static_cast<float>(std::clamp(Sparkles::opacity(j, time, hat), 0.0, 1.0)));
        shapes.addCircle(Sparkles::position(layout, j), Sparkles::kDiameter / 2, color);
    }
}

void addHistoryStrip(ShapeBatch& shapes, const VisualizerLayout& layout, const VisualizerCanvas::Frame& frame) {
    layout.historyBars().forEachShape(frame.snap.levelHistory, frame.accent,
                                      [&](const QRectF& rect, double radius, const QColor& color) {
                                          shapes.addRoundedRect(rect, radius, color);
                                      });
    // A 1-wide line with round caps is a capsule half a pixel longer at each end.
    const QLineF marker = VisualizerCanvas::presentMarker(layout);
    shapes.addRoundedRect(QRectF(marker.x1() - 0.5, marker.y1() - 0.5, 1, marker.y2() - marker.y1() + 1), 0.5,
                          VisualizerCanvas::presentMarkerColor());
}

}  // namespace

// Sampled every few logical pixels and at the ends: the curves bend over tens of pixels, so
// straight pieces this short stay within a tenth of a pixel of them, about as close as the
// painter's own flattening of the curves into lines comes. Each sample is two vertices that a
// software rasteriser shades on the drawing thread: denser sampling costs time and shows nothing.
// A compact picture (a tile of a few dozen pixels) bends its curves over a few pixels: it is
// sampled every pixel, which costs little at its size.
constexpr double kSampleSpacing = 4.0;
constexpr double kCompactSampleSpacing = 1.0;

void VisualizerGpu::addRibbon(const VisualizerLayout& layout, const VisualizerCanvas::Frame& frame) {
    const SpectrumRibbon::Rows rows = SpectrumRibbon::rows(frame.snap.bands, frame.time, layout.bandsUsed);
    const std::array<std::pair<const SpectrumRibbon::Values*, SpectrumRibbon::Layer>, 3> layers{
        {{&rows.fivePasses, SpectrumRibbon::kBack}, {&rows.threePasses, SpectrumRibbon::kMiddle},
         {&rows.onePass, SpectrumRibbon::kFront}}};
    std::array<QPointF, SpectrumRibbon::kMaxPoints> top;
    std::array<QPointF, SpectrumRibbon::kMaxPoints> bottom;
    const double spacing = layout.compact ? kCompactSampleSpacing : kSampleSpacing;
    for (const auto& [values, layer] : layers) {
        const std::span<const double> u = values->view();
        if (u.size() < 3) continue;
        const double amplitude = SpectrumRibbon::amplitude(layout, layer);
        const auto topPoints = SpectrumRibbon::edgePoints(top, layout, u, -amplitude);
        const auto bottomPoints = SpectrumRibbon::edgePoints(bottom, layout, u, 0.82 * amplitude);
        const double left = topPoints.front().x();
        const double right = topPoints.back().x();
        const bool front = values == &rows.onePass;  // only the front layer's edge is stroked
        for (double x = left;; x = std::min(x + spacing, right)) {
            const CurveSample upper = smoothCurveAt(topPoints, x);
            fills_.addBandSample(x, upper.y, smoothCurveAt(bottomPoints, x).y,
                                 SpectrumRibbon::fillColorAt(layout, layer, frame.accent, x));
            if (front) {
                edge_.addStrokeSample(x, upper.y, upper.slope, SpectrumRibbon::kEdgeWidth, SpectrumRibbon::edgeColor());
            }
            if (x >= right) break;
        }
        fills_.endShape();
        edge_.endShape();
    }
}

void VisualizerGpu::draw(const VisualizerCanvas::Frame& frame, QSizeF canvasSize, QPointF origin, bool compact,
                         bool showHistory, QSizeF surfaceSize, double pixelRatio) {
    const VisualizerLayout layout = VisualizerLayout::make(canvasSize, compact, showHistory);
    const auto& flash = frame.snap.flash;
    shapes_.clear();
    shapes_.setOrigin(origin);

    addOrb(shapes_, VisualizerCanvas::orbLook(layout, flash[0], flash[1], frame.accent));
    addRing(shapes_, layout, layout.kickRing(flash[0]));
    addRing(shapes_, layout, layout.snareRing(flash[0], flash[2], frame.accent));
    shapes_.draw(surfaceSize, pixelRatio);

    if (!ribbonKept_) buildRibbon(layout, frame, origin);
    ribbonKept_ = false;
    fills_.draw(surfaceSize, pixelRatio, EdgeBands::Blend::add);
    edge_.draw(surfaceSize, pixelRatio, EdgeBands::Blend::over);

    shapes_.clear();
    if (layout.sparkles) addSparkles(shapes_, layout, frame.time, flash[3]);
    if (layout.history) addHistoryStrip(shapes_, layout, frame);
    shapes_.draw(surfaceSize, pixelRatio);
}

void VisualizerGpu::thinUnderRibbon(const VisualizerCanvas::Frame& frame, QSizeF canvasSize, QPointF origin,
                                    bool compact, bool showHistory, QSizeF surfaceSize, double pixelRatio,
                                    double scale) {
    buildRibbon(VisualizerLayout::make(canvasSize, compact, showHistory), frame, origin);
    fills_.draw(surfaceSize, pixelRatio, EdgeBands::Blend::erase, scale);
    ribbonKept_ = true;
}

void VisualizerGpu::buildRibbon(const VisualizerLayout& layout, const VisualizerCanvas::Frame& frame, QPointF origin) {
    fills_.clear();
    edge_.clear();
    fills_.setOrigin(origin);
    edge_.setOrigin(origin);
    addRibbon(layout, frame);
}

void VisualizerGpu::release() {
    shapes_.release();
    fills_.release();
    edge_.release();
}

}  // namespace corvatune
