#include "ui/theme/ReducedLayer.h"

#include <cmath>

namespace corvatune {

void ReducedLayer::render(const QRectF& area, double pixelRatio, int reduction, const Draw& draw) {
    const double blockPixels = reduction;
    const double left = std::floor(area.left() * pixelRatio / blockPixels);
    const double top = std::floor(area.top() * pixelRatio / blockPixels);
    const double right = std::ceil(area.right() * pixelRatio / blockPixels);
    const double bottom = std::ceil(area.bottom() * pixelRatio / blockPixels);
    const QSize pixels(static_cast<int>(right - left), static_cast<int>(bottom - top));
    if (pixels.isEmpty() || !area.isValid()) {
        area_ = QRectF();
        return;
    }
    const double scale = pixelRatio / blockPixels;  // image pixels per logical unit
    area_ = QRectF(left / scale, top / scale, pixels.width() / scale, pixels.height() / scale);
    if (image_.size() != pixels) image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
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
