#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include "ui/gpu/SurfaceProgram.h"

namespace corvatune {

/// A picture drawn with QPainter only when its content changes (a card's glass and shadow, a
/// panel's text), kept on the GPU as a texture and laid over the surface every frame. It is
/// uploaded again only when the image handed in is a different one (Qt's cache key).
///
/// Threads: the thread that owns the current OpenGL context. Needs OpenGL 2.1 / ES 2.0.
class ImageLayer {
public:
    ImageLayer();
    ~ImageLayer();
    ImageLayer(const ImageLayer&) = delete;
    ImageLayer& operator=(const ImageLayer&) = delete;

    /// Lays `image` (premultiplied; its device pixel ratio honoured) at `target`, logical pixels
    /// of a surface of `size`, blending source over. The context must be current.
    void draw(const QImage& image, const QRectF& target, QSizeF size);
    /// Frees the texture; the context that made it must be current.
    void release();

private:
    void upload(const QImage& image);

    SurfaceProgram program_;
    unsigned texture_ = 0;
    qint64 uploadedKey_ = 0;
};

}  // namespace corvatune
