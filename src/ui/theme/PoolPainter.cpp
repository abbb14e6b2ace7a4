#include "ui/theme/PoolPainter.h"

#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <cstring>

namespace corvatune {
namespace {

void paintHere(QImage& image, const std::function<void(QPainter&)>& paint) {
    QPainter painter(&image);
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

void startFromBackdrop(QImage& image, const QImage& backdrop, QRect region, const QColor& fallback) {
    if (!backdrop.rect().contains(region) || !copiesAsIs(backdrop)) {
        image.fill(fallback);
        return;
    }
    const auto rowBytes = static_cast<std::size_t>(region.width()) * 4;
    for (int y = 0; y < region.height(); ++y) {
        const uchar* from = backdrop.constScanLine(region.top() + y) + static_cast<std::ptrdiff_t>(region.left()) * 4;
        std::memcpy(image.scanLine(y), from, rowBytes);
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
                            const QColor& fallback, const std::function<void(QPainter&)>& paint) {
    if (region.isEmpty()) return;
    if (image.size() != region.size()) image = QImage(region.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    runOnPool([&] {
        startFromBackdrop(image, backdrop, region, fallback);
        paintHere(image, paint);
    });
}

}  // namespace corvatune
