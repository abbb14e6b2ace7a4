#include "ui/theme/RoundedPicture.h"

#include <QPaintDevice>
#include <QPainter>

#include "ui/theme/PoolPainter.h"
#include "ui/theme/Shapes.h"

namespace corvatune {

void RoundedPicture::prepareMask(QSize pixels, double pixelRatio, QSizeF size, double radius) {
    if (mask_.size() == pixels && mask_.devicePixelRatioF() == pixelRatio && maskSize_ == size && maskRadius_ == radius) {
        return;
    }
    mask_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    mask_.setDevicePixelRatio(pixelRatio);
    mask_.fill(Qt::transparent);
    QPainter painter(&mask_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRect(QRectF(QPointF(0, 0), size), radius), Qt::white);
    maskSize_ = size;
    maskRadius_ = radius;
}

void RoundedPicture::paint(QPainter& target, const QRectF& rect, double radius,
                           const std::function<void(QPainter&)>& picture) {
    const double pixelRatio = target.device() != nullptr ? target.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (rect.size() * pixelRatio).toSize();
    if (pixels.isEmpty()) return;
    prepareMask(pixels, pixelRatio, rect.size(), radius);
    // Even a small picture's fills are split into pieces for the renderer's pool when painted on
    // the main thread; painted on a thread of the pool, they cost one hand-off (see PoolPainter).
    PoolPainter::paint(picture_, rect.size().toSize(), pixelRatio, [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        picture(painter);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(QPointF(0, 0), mask_);
    });
    target.save();
    // A pressed tile is drawn scaled: keep its edges smooth then.
    target.setRenderHint(QPainter::SmoothPixmapTransform);
    target.drawImage(rect.topLeft(), picture_);
    target.restore();
}

}  // namespace corvatune
