/*
 * Paints the square artwork button, either whole in software or only the parts that lie over a
 * picture drawn by the GPU. Each frame is stored first and then drawn by paintEvent or read back
 * through the accessors, while paintHalo puts the shadows beneath. The two shadow images are
 * cached in the widget and shared by both routes. Hover amount and press scale are separate
 * inputs: the first controls the shade and symbol, the second transforms the tile.
 */
#include "ui/views/MiniArtworkTile.h"

#include <QPainter>
#include <algorithm>

#include "ui/theme/FrameClock.h"
#include "ui/theme/Shapes.h"
#include "ui/theme/ShadowImage.h"
#include "ui/theme/SymbolPainter.h"
#include "ui/views/CardTint.h"

namespace corvatune {
namespace {

constexpr double kPressScale = 0.97;
constexpr double kBackdropOpacity = 0.4;
constexpr double kHoverShadeOpacity = 0.36;
constexpr double kRimOpacity = 0.14;
constexpr double kRimWidth = 0.5;
constexpr double kSymbolSize = 15;
constexpr double kHiddenSymbolScale = 0.85;
constexpr double kGlowOpacity = 0.38;
constexpr double kGlowBlur = 16;
constexpr double kGlowOffsetY = 5;
constexpr double kDropOpacity = 0.35;
constexpr double kDropBlur = 8;
constexpr double kDropOffsetY = 3;

QRectF tileRect() { return {0, 0, MiniArtworkTile::kSide, MiniArtworkTile::kSide}; }

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

}  // namespace

MiniArtworkTile::MiniArtworkTile(std::function<void()> action, QWidget* parent) : PressableButton(kPressScale, parent) {
    setAction(std::move(action));
    setToolTip(QStringLiteral("Click to expand"));
    setAttribute(Qt::WA_NoSystemBackground);
    frame_.accent = Theme::accent(0);
    setFixedSize(sizeHint());
    addHalo(kShadowMargin);
}

QSize MiniArtworkTile::sizeHint() const {
    const int side = static_cast<int>(kSide);
    return {side, side};
}

void MiniArtworkTile::setFrame(const LiveSnapshot& snap, double time, const Theme::Accent& accent) {
    // Stored before the early return, because the GPU route reads it back through `frame()`.
    frame_ = {snap, time, accent};
    if (pictureOnGpu_) return;  // what the widget paints does not move with the music
    // Only the picture moves; its shadows around it change with a visible step of the accent.
    if (!glow_.image.isNull() && cardTintVisiblyDiffers(shadowAccent_, accent.a)) {
        refresh();
    } else {
        update();
    }
}

void MiniArtworkTile::setPictureOnGpu(bool onGpu) {
    if (onGpu == pictureOnGpu_) return;
    pictureOnGpu_ = onGpu;
    refresh();
}

std::array<const MiniArtworkTile::Shadow*, 2> MiniArtworkTile::shadows() {
    // Brings the images up to date first. The returned pointers refer to members, so they last as
    // long as the tile, and a later call may change what they point to.
    renderShadows();
    return {&glow_, &drop_};
}

QRectF MiniArtworkTile::pictureRect() const {
    // The size is scaled about the tile's centre: at the full press scale of 0.97 the picture is
    // 81.48 wide and starts at 1.26, 1.26.
    const double scale = pressStyle().currentScale(FrameClock::now());
    const QRectF tile = tileRect();
    const QSizeF size = tile.size() * scale;
    return {tile.center() - QPointF(size.width(), size.height()) / 2, size};
}

FillShape MiniArtworkTile::backdrop(QSizeF size) {
    return FillShape::solid(QRectF(QPointF(0, 0), size), kCornerRadius, Theme::black(kBackdropOpacity));
}

void MiniArtworkTile::setHoverAmount(double amount) {
    // Clamped before the comparison, so repeated values beyond the range, such as 1.2 after 1,
    // cause no repaint.
    amount = std::clamp(amount, 0.0, 1.0);
    if (amount == hoverAmount_) return;
    hoverAmount_ = amount;
    update();
}

void MiniArtworkTile::renderShadows() {
    // Compares with the accent of the last rendering, not of the last frame, so a slow drift adds
    // up until it is visible and then renders the glow again.
    if (!glow_.image.isNull() && !cardTintVisiblyDiffers(shadowAccent_, frame_.accent.a)) return;
    shadowAccent_ = frame_.accent.a;
    const QPainterPath shape = roundedRect(tileRect(), kCornerRadius);
    glow_.image = renderShadow(shape, withOpacity(frame_.accent.a, kGlowOpacity), kGlowBlur, &glow_.origin);
    glow_.origin += QPointF(0, kGlowOffsetY);
    // The drop shadow does not depend on the accent, so one rendering serves for good.
    if (drop_.image.isNull()) {
        drop_.image = renderShadow(shape, Theme::black(kDropOpacity), kDropBlur, &drop_.origin);
        drop_.origin += QPointF(0, kDropOffsetY);
    }
}

void MiniArtworkTile::paintTile(QPainter& painter, const VisualizerCanvas::Frame& frame, double hoverAmount,
                                RoundedPicture& picture) {
    const QRectF tile = tileRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    picture.paint(painter, tile, kCornerRadius, [&](QPainter& inside) {
        // Only the backdrop's colour is used, on a plain rectangle: the corners are left to the
        // `picture` helper, which is given the radius.
        inside.fillRect(tile, backdrop(tile.size()).first);
        VisualizerCanvas::paint(inside, tile.size(), frame, true, true);
        if (hoverAmount > 0) inside.fillRect(tile, Theme::black(kHoverShadeOpacity * hoverAmount));
    });
    paintSymbolAndRim(painter, hoverAmount);
    painter.restore();
}

void MiniArtworkTile::paintOverPicture(QPainter& painter, double hoverAmount) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (hoverAmount > 0) {
        // Rounded here, unlike the shade in paintTile, because no helper cuts the corners on this
        // route and a plain rectangle would darken them outside the picture.
        FillShape::solid(tileRect(), kCornerRadius, Theme::black(kHoverShadeOpacity * hoverAmount)).paint(painter);
    }
    paintSymbolAndRim(painter, hoverAmount);
    painter.restore();
}

void MiniArtworkTile::paintSymbolAndRim(QPainter& painter, double hoverAmount) {
    const QRectF tile = tileRect();
    if (hoverAmount > 0) {
        painter.save();
        // Grows from 0.85 to 1 with the hover: halfway, the scale is 0.925 at half opacity. The
        // origin is moved to the tile's centre first, so the symbol grows in place.
        const double scale = kHiddenSymbolScale + (1 - kHiddenSymbolScale) * hoverAmount;
        painter.translate(tile.center());
        painter.scale(scale, scale);
        painter.setOpacity(hoverAmount);
        paintSymbol(painter, u"arrow.up.left.and.arrow.down.right", QPointF(0, 0), kSymbolSize, Qt::white,
                    SymbolWeight::semibold);
        painter.restore();
    }
    // Half the rim's width, 0.25, so the stroke stays within the tile.
    const double inset = kRimWidth / 2;
    painter.setPen(QPen(Theme::white(kRimOpacity), kRimWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(tile.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset));
}

void MiniArtworkTile::paintHalo(QPainter& painter) {
    // The GPU scene lays the same images beneath the tile, and painting them here too would double
    // the shadows.
    if (pictureOnGpu_) return;
    renderShadows();
    painter.drawImage(glow_.origin, glow_.image);
    painter.drawImage(drop_.origin, drop_.image);
}

void MiniArtworkTile::paintEvent(QPaintEvent* /*event*/) {
    const double now = FrameClock::now();
    QPainter painter(this);
    // Applied before anything is painted, so that picture, shade, symbol and rim shrink together.
    // pictureRect takes its scale from the same press style, which lets a GPU picture follow.
    pressStyle().apply(painter, tileRect(), now);
    if (pictureOnGpu_) {
        paintOverPicture(painter, hoverAmount_);
    } else {
        paintTile(painter, frame_, hoverAmount_, picture_);
    }
    continueAnimating(pressStyle().isAnimating(now));
}

}  // namespace corvatune
