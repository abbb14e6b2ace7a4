#pragma once

#include <QPointF>
#include <QSizeF>

#include "ui/gpu/ShapeBatch.h"
#include "ui/views/SequencerGridPainter.h"

namespace corvatune {

/// The sequencer's step grid on the GPU: the playhead's column, the dim cells, the hits with their
/// glows and the playhead's outline, from the same geometry as its software drawing
/// (SequencerGridPainter's shape functions).
///
/// Threads: main thread, with the surface's context current in `draw` and `release`.
class SequencerGridGpu {
public:
    /// Draws `frame` for a grid of `gridSize` whose top left is at `origin` on a surface of
    /// `surfaceSize` logical pixels at `pixelRatio`. The caller clips to the grid's canvas.
    void draw(const SequencerGridFrame& frame, QSizeF gridSize, QPointF origin, QSizeF surfaceSize, double pixelRatio);
    void release() { shapes_.release(); }

private:
    ShapeBatch shapes_;
};

}  // namespace corvatune
