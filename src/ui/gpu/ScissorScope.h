#pragma once

#include <QRectF>
#include <QSizeF>

namespace corvatune {

/// While one lives, drawing onto the current surface is limited to `rect` (logical pixels of a
/// surface of `size` at `pixelRatio`), rounded to whole device pixels as the raster engine's clip
/// to the same rectangle is.
///
/// Threads: the thread that owns the current OpenGL context.
class ScissorScope {
public:
    ScissorScope(const QRectF& rect, QSizeF size, double pixelRatio);
    ~ScissorScope();
    ScissorScope(const ScissorScope&) = delete;
    ScissorScope& operator=(const ScissorScope&) = delete;
};

}  // namespace corvatune
