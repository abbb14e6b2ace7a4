#pragma once

#include <QSizeF>

namespace corvatune {

/// What a SceneSurface draws under the widgets: a player's moving layers, kept between frames.
/// It holds its own GPU objects (programs, textures), made lazily while painting.
///
/// Threads: main thread only, with the surface's context current in `paint` and `releaseGpu`.
class GpuScene {
public:
    virtual ~GpuScene() = default;
    /// Draws one frame onto a surface of `size` logical pixels at `pixelRatio`, cleared to the
    /// window's dark ground unless the scene covers it (`coversSurface`).
    virtual void paint(QSizeF size, double pixelRatio) = 0;
    /// Whether `paint` lays an opaque colour on every pixel of the surface, so that the surface
    /// need not be cleared first (a clear is a full-window write for a software rasteriser).
    virtual bool coversSurface() const { return false; }
    /// Frees every GPU object: the context is about to go (the surface is destroyed, or moves to
    /// a new window). The next `paint` makes them again.
    virtual void releaseGpu() = 0;
};

}  // namespace corvatune
