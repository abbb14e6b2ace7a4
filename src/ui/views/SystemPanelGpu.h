#pragma once

#include <QPointF>
#include <QSizeF>

#include "ui/gpu/EdgeBands.h"
#include "ui/gpu/ShapeBatch.h"
#include "ui/views/SystemPanel.h"

namespace corvatune {

/// The system panel's moving parts on the GPU, under the card's texts: the tiles' fills and dots,
/// the CPU sparkline, the memory bar and the core bars, from the same geometry as the card's
/// software drawing (SystemPanel's shape functions).
///
/// Threads: main thread, with the surface's context current in `draw` and `release`.
class SystemPanelGpu {
public:
    /// Draws the parts of a panel of `panelSize` whose top left is at `origin` on a surface of
    /// `surfaceSize` logical pixels at `pixelRatio`.
    void draw(const SystemPanel::Inputs& inputs, QSizeF panelSize, QPointF origin, QSizeF surfaceSize,
              double pixelRatio);
    void release() {
        shapes_.release();
        curve_.release();
    }

private:
    void addSparkline(const QRectF& rect, std::span<const float> values, const QColor& tint);

    ShapeBatch shapes_;
    EdgeBands curve_;  // the sparkline's area and line
};

}  // namespace corvatune
