#pragma once

#include <QRectF>
#include <QSizeF>

#include "ui/gpu/ShapeBatch.h"
#include "ui/theme/FillShape.h"
#include "ui/views/VisualizerCanvas.h"
#include "ui/views/VisualizerGpu.h"

namespace corvatune {

/// A small live picture on the GPU: the compact visualiser on a dark rounded tile, as the player
/// bar's thumbnail and the mini player's artwork show it. The widget above it draws what lies
/// over the picture (the rim, a hover shade).
///
/// Threads: main thread, with the surface's context current in `draw` and `release`.
class PictureTileGpu {
public:
    /// Draws `frame` in `tile` (logical pixels of a surface of `size`) on `backdrop`, the tile's
    /// dark fill in the tile's own coordinates, whose corner radius cuts the picture.
    void draw(const VisualizerCanvas::Frame& frame, const QRectF& tile, const FillShape& backdrop, QSizeF size,
              double pixelRatio);
    void release();

private:
    ShapeBatch shapes_;
    VisualizerGpu picture_;
};

}  // namespace corvatune
