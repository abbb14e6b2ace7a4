#pragma once

#include <QImage>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <vector>

#include "ui/gpu/InkedTiles.h"
#include "ui/gpu/SurfaceProgram.h"

namespace corvatune {

/// A picture drawn with QPainter only when its content changes (a card's glass and shadow, a
/// panel's text), kept on the GPU as a texture and laid over the surface every frame, where it
/// has ink: its empty tiles are left out. It is uploaded again only when the image handed in is a
/// different one (Qt's cache key).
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
    /// Takes the change of `image` within `pixels` (device pixels) into the texture, uploading
    /// only those rectangles when the texture already holds the rest of it, as a picture that
    /// changes a little at a time (a window's widgets) needs. The context must be current.
    void refresh(const QImage& image, const QRegion& pixels);
    /// Frees the texture; the context that made it must be current.
    void release();

private:
    void upload(const QImage& image);

    SurfaceProgram program_;
    InkedTiles inked_;
    std::vector<float> vertices_;  // the inked runs' quads: position, then texture coordinates
    unsigned texture_ = 0;
    qint64 uploadedKey_ = 0;
    QSize uploadedSize_;
};

}  // namespace corvatune
