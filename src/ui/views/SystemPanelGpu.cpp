/*
 * Draws the system panel's moving parts in three passes whose order fixes what covers what: the
 * tile shapes, the sparkline, then the shapes lying over it. The first and last pass share one
 * shape batch, which is cleared, filled and drawn before it is used again. The sparkline goes
 * through a separate band batch, filled from the snapshot's CPU history.
 */
#include "ui/views/SystemPanelGpu.h"

#include <algorithm>
#include <array>
#include <functional>

#include "ui/theme/CanvasDrawing.h"
#include "ui/views/Sparkline.h"

namespace corvatune {

// Sampled every logical pixel and at the ends, as the visualiser's ribbon: the curve bends over
// a few pixels at least, so pieces this short follow it to a hundredth of a pixel.
void SystemPanelGpu::addSparkline(const QRectF& rect, std::span<const float> values, const QColor& tint) {
    // A curve needs two points, and the rectangle is empty when the tile is squeezed out.
    if (rect.isEmpty() || values.size() < 2) return;
    std::array<QPointF, LiveSnapshot::kMetricHistoryLength> storage;
    const std::size_t count = std::min(values.size(), storage.size());
    for (std::size_t j = 0; j < count; ++j) storage[j] = Sparkline::point(rect, values.first(count), j);
    const std::span<const QPointF> points(storage.data(), count);
    const EdgeBands::VerticalFade fade{Sparkline::fadeColor(tint, true), Sparkline::fadeColor(tint, false), rect.top(),
                                       rect.bottom()};
    const auto alongTheCurve = [&](const std::function<void(double x, const CurveSample& at)>& sample) {
        const double right = points.back().x();
        // The step is clamped to the right end, so the last sample falls exactly on the last
        // point: from 10 to 12.5 the samples are at 10, 11, 12 and 12.5.
        for (double x = points.front().x();; x = std::min(x + 1.0, right)) {
            sample(x, smoothCurveAt(points, x));
            if (x >= right) break;
        }
        // Ends this strip, so that the area and the line stay separate shapes in the one batch.
        curve_.endShape();
    };
    alongTheCurve([&](double x, const CurveSample& at) { curve_.addBandSample(x, at.y, rect.bottom(), fade); });
    alongTheCurve([&](double x, const CurveSample& at) {
        curve_.addStrokeSample(x, at.y, at.slope, Sparkline::kLineWidth, tint);
    });
}

void SystemPanelGpu::draw(const SystemPanel::Inputs& inputs, QSizeF panelSize, QPointF origin, QSizeF surfaceSize,
                          double pixelRatio) {
    const auto shapes = [&](const auto& forEach) {
        shapes_.clear();
        shapes_.setOrigin(origin);
        forEach(panelSize, inputs, [this](const FillShape& shape) { shapes_.add(shape); });
        shapes_.draw(surfaceSize, pixelRatio);
    };
    shapes(SystemPanel::forEachTileShape);
    curve_.clear();
    curve_.setOrigin(origin);
    addSparkline(SystemPanel::sparklineRect(panelSize), inputs.snap.cpuHistory, inputs.accent.a);
    curve_.draw(surfaceSize, pixelRatio, EdgeBands::Blend::over);  // the area, then the line over it
    shapes(SystemPanel::forEachShapeOverSparkline);
}

}  // namespace corvatune
