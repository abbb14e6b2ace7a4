#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <functional>

class QPainter;

namespace corvatune {

/// Paints a picture into an image on a thread of Qt's global thread pool, waiting for it.
///
/// Qt's software renderer splits every tall fill made outside that pool into pieces that it
/// hands to the pool's threads and waits for: a busy picture costs dozens of thread wake-ups a
/// frame, which on a virtual machine cost more than the drawing. Painted on a thread of the pool
/// itself, the same fills are not split, so a frame costs one hand-off. The image is then copied
/// onto the widget, an unsplit plain blend.
///
/// The calling thread waits while `paint` runs, so `paint` may use what the caller owns, but
/// nothing another thread touches (painting text on an image is supported on any thread).
/// Called from a thread of the pool, it paints right there.
/// Main thread (or any single thread owning `image`).
class PoolPainter {
public:
    /// Clears `image` to transparent at `size` × `pixelRatio` (reallocating only on a new size)
    /// and paints it with `paint`, in logical coordinates.
    static void paint(QImage& image, QSize size, double pixelRatio, const std::function<void(QPainter&)>& paint);

    /// The same over a copy of what lies under the picture: `image` starts as `region` (device
    /// pixels) of the opaque `backdrop`, so the result is opaque and is laid down by a plain copy.
    /// Where `region` reaches outside the backdrop, the image starts as `fallback`. With `dirty`
    /// (device pixels of the image), only that part is started afresh and painted (clipped); the
    /// rest keeps what the image held, which must then be the same picture at the same size.
    static void paintOver(QImage& image, const QImage& backdrop, QRect region, double pixelRatio, const QColor& fallback,
                          const std::function<void(QPainter&)>& paint, QRect dirty = QRect());
};

}  // namespace corvatune
