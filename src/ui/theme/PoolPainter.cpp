#include "ui/theme/PoolPainter.h"

#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

namespace corvatune {
namespace {

void paintHere(QImage& image, const std::function<void(QPainter&)>& paint) {
    QPainter painter(&image);
    paint(painter);
}

}  // namespace

void PoolPainter::paint(QImage& image, QSize size, double pixelRatio, const std::function<void(QPainter&)>& paint) {
    const QSize pixels = (QSizeF(size) * pixelRatio).toSize();
    if (pixels.isEmpty()) return;
    if (image.size() != pixels) image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);

    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool == nullptr || pool->contains(QThread::currentThread())) {
        paintHere(image, paint);
        return;
    }
    QSemaphore done;
    pool->start([&] {
        paintHere(image, paint);
        done.release();
    });
    done.acquire();
}

}  // namespace corvatune
