#include "ui/views/SystemPanelGpu.h"

#include <algorithm>
#include <array>

#include "ui/theme/CanvasDrawing.h"
#include "ui/views/Sparkline.h"

namespace corvatune {

// Sampled every logical pixel and at the ends, as the visualiser's ribbon: the curve bends over
// a few pixels at least, so pieces this short follow it to a hundredth of a pixel.
void SystemPanelGpu::addSparkline(const QRectF& rect, std::span<const float> values, const QColor& tint) {
    if (rect.isEmpty() || values.size() < 2) return;
    std::array<QPointF, LiveSnapshot::kMetricHistoryLength> storage;
    const std::size_t count = std::min(values.size(), storage.size());
    for (std::size_t j = 0; j < count; ++j) storage[j] = Sparkline::point(rect, values.first(count), j);
    const std::span<const QPointF> points(storage.data(), count);
    const EdgeBands::VerticalFade fade{Sparkline::fadeColor(tint, true), Sparkline::fadeColor(tint, false), rect.top(),
                                       rect.bottom()};
    const double left = points.front().x();
    const double right = points.back().x();
    for (double x = left;; x = std::min(x + 1.0, right)) {
        const CurveSample at = smoothCurveAt(points, x);
        area_.addBandSample(x, at.y, rect.bottom(), fade);
        line_.addStrokeSample(x, at.y, at.slope, Sparkline::kLineWidth, tint);
        if (x >= right) break;
    }
    area_.endShape();
    line_.endShape();
}

void SystemPanelGpu::draw(const SystemPanel::Inputs& inputs, QSizeF panelSize, QPointF origin, QSizeF surfaceSize,
                          double pixelRatio) {
    const auto add = [this](const FillShape& shape) { shapes_.add(shape); };
    shapes_.clear();
    area_.clear();
    line_.clear();
    shapes_.setOrigin(origin);
    area_.setOrigin(origin);
    line_.setOrigin(origin);
    SystemPanel::forEachTileShape(panelSize, inputs, add);
    shapes_.draw(surfaceSize, pixelRatio);

    addSparkline(SystemPanel::sparklineRect(panelSize), inputs.snap.cpuHistory, inputs.accent.a);
    area_.draw(surfaceSize, pixelRatio, EdgeBands::Blend::over);
    line_.draw(surfaceSize, pixelRatio, EdgeBands::Blend::over);

    shapes_.clear();
    SystemPanel::forEachShapeOverSparkline(panelSize, inputs, add);
    shapes_.draw(surfaceSize, pixelRatio);
}

void SystemPanelGpu::release() {
    shapes_.release();
    area_.release();
    line_.release();
}

}  // namespace corvatune
