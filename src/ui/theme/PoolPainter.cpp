#include "ui/theme/PoolPainter.h"

#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cstring>

namespace corvatune {
namespace {

void paintHere(QImage& image, const std::function<void(QPainter&)>& paint, const QRect& clip = QRect()) {
    QPainter painter(&image);
    // In real numbers: at a fractional scale, rounding the clip to whole logical pixels would
    // paint past, or short of, the part that was started from the backdrop.
    const double ratio = image.devicePixelRatio();
    if (!clip.isNull()) painter.setClipRect(QRectF(QPointF(clip.topLeft()) / ratio, QSizeF(clip.size()) / ratio));
    paint(painter);
}

// Runs `work` on a thread of the pool and waits for it (right here when already on one).
void runOnPool(const std::function<void()>& work) {
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool == nullptr || pool->contains(QThread::currentThread())) {
        work();
        return;
    }
    QSemaphore done;
    pool->start([&] {
        work();
        done.release();
    });
    done.acquire();
}

// Opaque 32-bit pixels read the same in both formats, so rows copy as they are.
bool copiesAsIs(const QImage& backdrop) {
    return backdrop.format() == QImage::Format_RGB32 || backdrop.format() == QImage::Format_ARGB32_Premultiplied;
}

// Starts the `part` of the image (its own pixels) from what lies under it.
void startFromBackdrop(QImage& image, const QImage& backdrop, QRect region, const QColor& fallback, QRect part) {
    if (!backdrop.rect().contains(region) || !copiesAsIs(backdrop)) {
        for (int y = part.top(); y <= part.bottom(); ++y) {
            std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)) + part.left(), part.width(), fallback.rgba());
        }
        return;
    }
    const auto rowBytes = static_cast<std::size_t>(part.width()) * 4;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const uchar* from =
            backdrop.constScanLine(region.top() + y) + static_cast<std::ptrdiff_t>(region.left() + part.left()) * 4;
        std::memcpy(image.scanLine(y) + static_cast<std::ptrdiff_t>(part.left()) * 4, from, rowBytes);
    }
}

}  // namespace

void PoolPainter::paint(QImage& image, QSize size, double pixelRatio, const std::function<void(QPainter&)>& paint) {
    const QSize pixels = (QSizeF(size) * pixelRatio).toSize();
    if (pixels.isEmpty()) return;
    if (image.size() != pixels) image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    runOnPool([&] { paintHere(image, paint); });
}

void PoolPainter::paintOver(QImage& image, const QImage& backdrop, QRect region, double pixelRatio,
                            const QColor& fallback, const std::function<void(QPainter&)>& paint, QRect dirty) {
    if (region.isEmpty()) return;
    if (image.size() != region.size() || image.devicePixelRatio() != pixelRatio) {
        image = QImage(region.size(), QImage::Format_ARGB32_Premultiplied);
        dirty = QRect();  // a new image holds nothing to keep
    }
    image.setDevicePixelRatio(pixelRatio);
    const QRect part = dirty.isNull() ? image.rect() : dirty & image.rect();
    if (part.isEmpty()) return;
    runOnPool([&] {
        startFromBackdrop(image, backdrop, region, fallback, part);
        paintHere(image, paint, part == image.rect() ? QRect() : part);
    });
}

}  // namespace corvatune
