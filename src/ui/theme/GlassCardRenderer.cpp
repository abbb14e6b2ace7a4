/*
 * Draws a card's shadow, fill and border from three pixmaps kept between frames. Each paint method
 * reads the device's pixel ratio, asks whether its kept pixmap still fits the card's size and that
 * ratio, renders it anew if not, and then copies it to the card's place. A style change empties
 * the pixmaps it affects, so the next paint rebuilds them. The methods share no painter state, but
 * the caller must paint shadow, fill, content and border in that order for the layers to stack
 * properly.
 */
#include "ui/theme/GlassCardRenderer.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

#include "ui/theme/ShadowImage.h"
#include "ui/theme/Shapes.h"
#include "ui/theme/Theme.h"

namespace corvatune {
namespace {

double pixelRatioOf(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    return device != nullptr ? device->devicePixelRatioF() : 1.0;
}

// The size is rounded to whole device pixels: 100.5 points at ratio 1.5 is 150.75, so 151. With
// the ratio set, painters on the pixmap work in logical points; the clearing matters because a new
// pixmap's pixels are uninitialised.
QPixmap blankPixmap(const QSizeF& size, double devicePixelRatio) {
    QPixmap pixmap((size * devicePixelRatio).toSize());
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

GlassCardRenderer::GlassCardRenderer(double radius, const QColor& tint) : radius_(radius), tint_(tint) {}

// The offset moves the shadow down, so this full sum is needed only below the card; on the other
// sides it is an upper bound.
double GlassCardRenderer::shadowReach() { return shadowMargin(kShadowBlur) + kShadowOffsetY; }

void GlassCardRenderer::setStyle(double radius, const QColor& tint) {
    if (radius == radius_ && tint == tint_) return;
    // The shadow is black whatever the tint; only a new corner radius changes it.
    if (radius != radius_) shadow_ = {};
    radius_ = radius;
    tint_ = tint;
    background_ = {};
    border_ = {};
}

// Sizes are compared in whole points, so a card going from 200.2 to 200.4 wide keeps its pixmap.
// An emptied entry fails on its null pixmap.
bool GlassCardRenderer::isCurrent(const Cached& cached, const QRectF& card, double devicePixelRatio) const {
    return !cached.pixmap.isNull() && cached.size == card.size().toSize() && cached.devicePixelRatio == devicePixelRatio;
}

void GlassCardRenderer::paintShadow(QPainter& painter, const QRectF& card) {
    const double ratio = pixelRatioOf(painter);
    if (!isCurrent(shadow_, card, ratio)) renderShadow(card, ratio);
    painter.drawPixmap(card.topLeft() + shadow_.origin, shadow_.pixmap);
}

void GlassCardRenderer::paintBackground(QPainter& painter, const QRectF& card) {
    const double ratio = pixelRatioOf(painter);
    if (!isCurrent(background_, card, ratio)) renderBackground(card, ratio);
    painter.drawPixmap(card.topLeft(), background_.pixmap);
}

void GlassCardRenderer::paintBorder(QPainter& painter, const QRectF& card) {
    const double ratio = pixelRatioOf(painter);
    if (!isCurrent(border_, card, ratio)) renderBorder(card, ratio);
    // The border is a thin ring: copy only the bands along the edges that hold it (as deep as the
    // rounded corners), not the clear inside, which would cost a blend of the whole card.
    const double band = std::ceil(radius_ + kBorderWidth) + 1.0;
    const double w = card.width();
    const double h = card.height();
    if (w <= 2 * band || h <= 2 * band) {
        painter.drawPixmap(card.topLeft(), border_.pixmap);
        return;
    }
    // The bands must not overlap, or the translucent border would be blended twice at the corners.
    // With radius 16 the band is 18, so a 200 by 100 card gets full-width strips at 0 and 82 and
    // side strips 64 high between them.
    const QRectF bands[] = {{0, 0, w, band}, {0, h - band, w, band}, {0, band, band, h - 2 * band}, {w - band, band, band, h - 2 * band}};
    for (const QRectF& part : bands) {
        // The source rectangle is in the pixmap's own pixels, unlike the logical target, hence the
        // ratio.
        const QRectF source(part.topLeft() * ratio, part.size() * ratio);
        painter.drawPixmap(part.translated(card.topLeft()), border_.pixmap, source);
    }
}

void GlassCardRenderer::renderShadow(const QRectF& card, double devicePixelRatio) {
    // Rendered at device resolution so the blur is as soft on a dense screen as on a plain one.
    const QSizeF size = card.size();
    const QPainterPath shape = roundedRect(QRectF(QPointF(0, 0), size * devicePixelRatio), radius_ * devicePixelRatio);
    QPointF origin;
    // Qualified because the member of the same name hides the free function.
    QImage image = corvatune::renderShadow(shape, Theme::black(0.35), kShadowBlur * devicePixelRatio, &origin);
    image.setDevicePixelRatio(devicePixelRatio);
    // The origin is scaled back to points before the offset is added: (-60, -60) at ratio 2
    // becomes (-30, -20).
    shadow_ = {QPixmap::fromImage(std::move(image)), size.toSize(), devicePixelRatio,
               origin / devicePixelRatio + QPointF(0.0, kShadowOffsetY)};
}

void GlassCardRenderer::renderBackground(const QRectF& card, double devicePixelRatio) {
    const QRectF local(QPointF(0, 0), card.size());
    QPixmap pixmap = blankPixmap(local.size(), devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = roundedRect(local, radius_);
    painter.fillPath(shape, Theme::black(0.28));
    QLinearGradient sheen(local.topLeft(), local.bottomLeft());
    sheen.setColorAt(0.0, Theme::white(0.075));
    sheen.setColorAt(1.0, Theme::white(0.025));
    painter.fillPath(shape, sheen);
    QColor tint = tint_;
    // Scales the tint's own alpha, so a half-transparent tint ends at 0.025.
    tint.setAlphaF(tint.alphaF() * 0.05f);
    painter.fillPath(shape, tint);
    background_ = {std::move(pixmap), card.size().toSize(), devicePixelRatio, {}};
}

void GlassCardRenderer::renderBorder(const QRectF& card, double devicePixelRatio) {
    const QRectF local(QPointF(0, 0), card.size());
    QPixmap pixmap = blankPixmap(local.size(), devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen straddles its path, so moving the path in by half the width keeps the whole stroke
    // inside the pixmap. The radius shrinks equally to stay concentric with the fill's corners,
    // and stops at zero for nearly square cards.
    const double inset = kBorderWidth / 2.0;
    const QRectF edge = local.adjusted(inset, inset, -inset, -inset);
    QLinearGradient stroke(local.topLeft(), local.bottomLeft());
    stroke.setColorAt(0.0, Theme::white(0.16));
    stroke.setColorAt(0.5, Theme::white(0.04));
    stroke.setColorAt(1.0, Theme::white(0.06));
    painter.setPen(QPen(QBrush(stroke), kBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(edge, std::max(radius_ - inset, 0.0)));
    border_ = {std::move(pixmap), card.size().toSize(), devicePixelRatio, {}};
}

}  // namespace corvatune
