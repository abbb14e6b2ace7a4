/*
 * Builds the backdrop in layers and redoes only those a change touches: the shadows in one image,
 * a copy of them with the glass on top, then the aurora with that copy blended over it in an
 * opaque picture. The cards' looks are read from the host's children at each request and compared
 * with the ones last laid. Painting asks for the current picture and copies it out through the
 * painter's clip.
 */
#include "ui/views/CardBackdrop.h"

#include <QPaintDevice>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "ui/theme/GlassCard.h"
#include "ui/views/FrameStatistics.h"

namespace corvatune {

// The looks follow the order of the host's children, so a restacked card makes the list differ.
// `isHidden` is true only for a card hidden itself, so cards still count while their window is not
// on screen.
std::vector<CardBackdrop::CardLook> CardBackdrop::looksOf(const QWidget& host) {
    std::vector<CardLook> looks;
    for (QObject* child : host.children()) {
        const auto* card = qobject_cast<const GlassCard*>(child);
        if (card != nullptr && !card->isHidden()) looks.push_back({card->geometry(), card->radius(), card->tint().rgba()});
    }
    return looks;
}

// Lists of different length are never equal here, so a card shown or hidden also has the shadows
// laid again.
bool CardBackdrop::sameShapes(const std::vector<CardLook>& a, const std::vector<CardLook>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const CardLook& p, const CardLook& q) { return p.sameShape(q); });
}

void CardBackdrop::layCards(const QWidget& host, QSize pixels, double pixelRatio, bool shapesChanged) {
    if (shapesChanged) {
        if (shadows_.size() != pixels) shadows_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        shadows_.setDevicePixelRatio(pixelRatio);
        // The image keeps its old pixels, or undefined ones when new, and the shadows are blended
        // onto them.
        shadows_.fill(Qt::transparent);
        QPainter painter(&shadows_);
        GlassCard::paintShadows(painter, &host);
    }
    // The glass goes onto a separate copy, so the shadows stay bare for the next retint.
    cards_ = shadows_.copy();
    cards_.setDevicePixelRatio(pixelRatio);
    QPainter painter(&cards_);
    GlassCard::paintGlass(painter, &host);
}

void CardBackdrop::updateCards(const QWidget& host, QSize pixels, double pixelRatio, std::vector<CardLook> cards) {
    // The ratio counts even at an equal pixel size, because it sets the scale at which the cards
    // are laid. The first call also ends up here, as the null image has no size.
    const bool resized = cards_.size() != pixels || cards_.devicePixelRatioF() != pixelRatio;
    if (resized || cards != laidCards_) {
        layCards(host, pixels, pixelRatio, resized || !sameShapes(cards, laidCards_));
        laidCards_ = std::move(cards);
    }
}

const QImage& CardBackdrop::cards(const QWidget& host, double pixelRatio) {
    // Rounded to whole pixels: a host 801 wide at a ratio of 1.5 gives 1201.5, so 1202. An empty
    // host leaves the images as they were.
    const QSize pixels = (QSizeF(host.size()) * pixelRatio).toSize();
    if (!pixels.isEmpty()) updateCards(host, pixels, pixelRatio, looksOf(host));
    return cards_;
}

void CardBackdrop::compose(const QWidget& host, QSize pixels, double pixelRatio,
                           const AuroraBackground::Inputs& background, std::vector<CardLook> cards) {
    const FrameStatistics::LayerScope timing(FrameLayer::background);
    updateCards(host, pixels, pixelRatio, std::move(cards));
    // The format has no alpha: the background is painted over everything first, and the cards are
    // blended onto it.
    if (picture_.size() != pixels) picture_ = QImage(pixels, QImage::Format_RGB32);
    picture_.setDevicePixelRatio(pixelRatio);
    QPainter painter(&picture_);
    aurora_.paint(painter, QSizeF(host.size()), background);
    painter.drawImage(QPointF(0, 0), cards_);
    composedBackground_ = background;
    ++compositions_;
    FrameStatistics::countBackgroundComposition();
}

bool CardBackdrop::shows(const AuroraBackground::Inputs& background) const {
    return !picture_.isNull() && AuroraBackground::samePicture(composedBackground_, background);
}

const QImage& CardBackdrop::picture(const QWidget& host, const AuroraBackground::Inputs& background, double pixelRatio) {
    const QSize pixels = (QSizeF(host.size()) * pixelRatio).toSize();
    if (pixels.isEmpty()) return picture_;
    std::vector<CardLook> cards = looksOf(host);
    const bool current = shows(background) && picture_.size() == pixels && picture_.devicePixelRatioF() == pixelRatio &&
                         cards == laidCards_;
    if (!current) compose(host, pixels, pixelRatio, background, std::move(cards));
    return picture_;
}

void CardBackdrop::paint(QPainter& painter, const QWidget& host, const AuroraBackground::Inputs& background) {
    // A painter without a device counts as one pixel per point.
    const double pixelRatio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage& shown = picture(host, background, pixelRatio);
    // Only the exposed part is copied: the painter's clip limits the copy.
    if (!shown.isNull()) painter.drawImage(QPointF(0, 0), shown);
}

}  // namespace corvatune
