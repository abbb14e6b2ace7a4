/*
 * Draws soft content into a small image and later stretches it over the target. render() must come
 * before layOnto(), which reads the image and area kept by the last render().
 */
#include "ui/theme/ReducedLayer.h"

#include <cmath>

namespace corvatune {

void ReducedLayer::render(const QRectF& area, double pixelRatio, Reduction reduction, const Draw& draw) {
    const double scaleX = pixelRatio / reduction.across;  // image pixels per logical unit
    const double scaleY = pixelRatio / reduction.down;
    // Edges snap outwards to whole image pixels: at ratio 1 and across 2, x from 3 to 10 scales to
    // 1.5 to 5, giving pixels 1 to 5 and a kept area from 2 to 10.
    const double left = std::floor(area.left() * scaleX);
    const double top = std::floor(area.top() * scaleY);
    const double right = std::ceil(area.right() * scaleX);
    const double bottom = std::ceil(area.bottom() * scaleY);
    const QSize pixels(static_cast<int>(right - left), static_cast<int>(bottom - top));
    if (pixels.isEmpty() || !area.isValid()) {
        // Emptying the area makes layOnto() skip the previous image, which is still held.
        area_ = QRectF();
        return;
    }
    area_ = QRectF(left / scaleX, top / scaleY, pixels.width() / scaleX, pixels.height() / scaleY);
    if (image_.size() != pixels) image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scaleX, scaleY);
    painter.translate(-area_.topLeft());
    draw(painter);
}

void ReducedLayer::layOnto(QPainter& target, QPainter::CompositionMode mode) const {
    if (area_.isEmpty()) return;
    target.save();
    target.setCompositionMode(mode);
    target.setRenderHint(QPainter::SmoothPixmapTransform);
    target.drawImage(area_, image_);
    target.restore();
}

}  // namespace corvatune
