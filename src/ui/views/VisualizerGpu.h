#pragma once

#include <QPointF>
#include <QSizeF>

#include "ui/gpu/EdgeBands.h"
#include "ui/gpu/ShapeBatch.h"
#include "ui/views/VisualizerCanvas.h"

namespace corvatune {

/// The visualiser's moving layers on the GPU: the orb, its ripple rings, the spectrum ribbon, the
/// sparkles and the level-history bars with the present's marker, from the same geometry and
/// colours as its software drawing (VisualizerCanvas). What does not move with the music (the
/// strip's labels) stays with the widget above.
///
/// Threads: main thread, with the surface's context current in `draw` and `release`.
class VisualizerGpu {
public:
    /// Draws `frame` for a canvas of `canvasSize` whose top left is at `origin` on a surface of
    /// `surfaceSize` logical pixels at `pixelRatio`. The caller clips to the canvas.
    void draw(const VisualizerCanvas::Frame& frame, QSizeF canvasSize, QPointF origin, bool compact, bool showHistory,
              QSizeF surfaceSize, double pixelRatio);
    void release();

private:
    void addRibbon(const VisualizerLayout& layout, const VisualizerCanvas::Frame& frame);

    ShapeBatch shapes_;
    EdgeBands fills_;
    EdgeBands edge_;
};

}  // namespace corvatune
