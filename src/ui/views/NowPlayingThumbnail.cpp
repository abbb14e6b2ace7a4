/*
 * Keeps the latest visualiser frame and paints it as a small fixed-size tile. setFrame stores the
 * frame and asks for a repaint, then paintEvent draws from the stored copy: the whole tile, or
 * just the rim while the picture is drawn elsewhere. Both ways end in paintRim, so the edge stays
 * the same.
 */
#include "ui/views/NowPlayingThumbnail.h"

#include <QPainter>

#include "ui/theme/Shapes.h"
#include "ui/theme/Theme.h"

namespace corvatune {
namespace {

constexpr double kBackdropOpacity = 0.35;
constexpr double kRimOpacity = 0.12;
constexpr double kRimWidth = 0.5;

}  // namespace

NowPlayingThumbnail::NowPlayingThumbnail(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedSize(kSide, kSide);
}

void NowPlayingThumbnail::setFrame(const LiveSnapshot& snap, double time, const Theme::Accent& accent) {
    frame_.snap = snap;
    frame_.time = time;
    frame_.accent = accent;
    // The frame is stored even while no repaint is asked for, so switching the picture back here
    // paints the newest one.
    if (!pictureElsewhere_) update();
}

void NowPlayingThumbnail::setPictureElsewhere(bool elsewhere) {
    if (elsewhere == pictureElsewhere_) return;
    pictureElsewhere_ = elsewhere;
    update();
}

FillShape NowPlayingThumbnail::backdrop(QSizeF size) {
    return FillShape::solid(QRectF(QPointF(0.0, 0.0), size), kCornerRadius, Theme::black(kBackdropOpacity));
}

void NowPlayingThumbnail::paint(QPainter& painter, QSizeF size, const VisualizerCanvas::Frame& frame,
                                RoundedPicture& picture) {
    const QRectF tile(QPointF(0.0, 0.0), size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    picture.paint(painter, tile, kCornerRadius, [&](QPainter& inside) {
        // A plain rectangle is enough, because the picture's rounded cut shapes this fill too.
        inside.fillRect(tile, backdrop(size).first);
        VisualizerCanvas::paint(inside, size, frame, true, true);
    });
    paintRim(painter, size);
    painter.restore();
}

void NowPlayingThumbnail::paintRim(QPainter& painter, QSizeF size) {
    const QRectF tile(QPointF(0.0, 0.0), size);
    // A stroke straddles its path, so the path moves in by 0.25, half the rim's width, and the
    // radius drops from 12 to 11.75.
    const double inset = kRimWidth / 2.0;
    painter.setPen(QPen(Theme::white(kRimOpacity), kRimWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(tile.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset));
}

void NowPlayingThumbnail::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (pictureElsewhere_) {
        painter.setRenderHint(QPainter::Antialiasing);
        return paintRim(painter, size());
    }
    paint(painter, size(), frame_, picture_);
}

}  // namespace corvatune
