#pragma once

#include <QRectF>
#include <QSizeF>
#include <array>
#include <memory>

#include "ui/gpu/ImageLayer.h"
#include "ui/gpu/SurfaceProgram.h"

class QOpenGLFramebufferObject;

namespace corvatune {

/// A small picture drawn on the GPU into a transparent layer of its own, then laid on the surface
/// in one blend, cut to a rounded rectangle: what QPainter does when a picture is painted into an
/// image first. Shapes blended by addition then add into the picture's own pixels, not into what
/// lies under it.
///
/// Threads: the thread that owns the current OpenGL context. Needs OpenGL 2.1 / ES 2.0.
class OffscreenLayer {
public:
    OffscreenLayer();  // out of line, where the framebuffer's type is complete
    ~OffscreenLayer();

    /// Starts drawing into the layer, cleared to transparent: the drawers then draw onto a surface
    /// of `size` logical pixels at `pixelRatio`. False when no layer could be made (draw nothing).
    bool begin(QSizeF size, double pixelRatio);
    /// Back to the surface the layer was begun on; lays the layer at `target` (logical pixels of a
    /// surface of `surfaceSize`, the layer's size) with corners of `radius`, source over.
    void end(const QRectF& target, double radius, QSizeF surfaceSize, double pixelRatio);
    /// Frees the layer; the context that made it must be current.
    void release();

private:
    std::unique_ptr<QOpenGLFramebufferObject> layer_;
    ImageLayer blit_;  // lays the layer's texture
    int surfaceFramebuffer_ = 0;
    std::array<int, 4> surfaceViewport_{};
};

}  // namespace corvatune
