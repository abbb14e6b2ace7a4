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
    /// Thins what lies under the ribbon of `frame` by the ribbon's cover times `scale` (at most
    /// wholly), for a picture laid on a dark fill: drawn before that fill, with `scale` one over
    /// what the fill lets through, it leaves of the ground what the software drawing leaves, where
    /// the ribbon's light adds into the fill of the picture's own layer and hides the ground by
    /// its alpha. Same arguments as `draw`, whose next call reuses the ribbon made here.
    void thinUnderRibbon(const VisualizerCanvas::Frame& frame, QSizeF canvasSize, QPointF origin, bool compact,
                         bool showHistory, QSizeF surfaceSize, double pixelRatio, double scale);
    void release();

private:
    void buildRibbon(const VisualizerLayout& layout, const VisualizerCanvas::Frame& frame, QPointF origin);
    void addRibbon(const VisualizerLayout& layout, const VisualizerCanvas::Frame& frame);

    ShapeBatch shapes_;
    EdgeBands fills_;
    EdgeBands edge_;
    bool ribbonKept_ = false;  // the ribbon in fills_ and edge_ is the next draw's
};

}  // namespace corvatune
