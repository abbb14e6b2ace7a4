/*
 * Lays out and paints the title strip: a gradient mark and the name on the left, two buttons on
 * the right. The mark comes either from an image kept between paints or, when the GPU draws it,
 * from capsules handed to a sink, and a flag tells the paint event to leave it out. A new accent
 * is stored first and reaches the cached image at the next paint, which compares the accent and
 * pixel ratio recorded in that image with the current ones.
 */
#include "ui/views/TopBar.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>

#include "model/AppModel.h"
#include "ui/controls/IconButton.h"
#include "ui/theme/SymbolPainter.h"
#include "ui/theme/Typography.h"

namespace corvatune {
namespace {

constexpr double kMarkSize = 14;
constexpr double kSpacing = 8;
constexpr double kButtonDiameter = 30;
constexpr double kButtonSymbolSize = 13;
const QString kName = QStringLiteral("Corvatune");

QFont nameFont() { return systemFont(13, QFont::DemiBold); }

/// The waveform symbol filled with the accent gradient, leading to trailing.
QImage renderMark(const Theme::Accent& accent, qreal ratio) {
    // The image is sized in device pixels and then given the ratio, so painting goes on in logical
    // units: at a ratio of 1.5 it is 21 pixels wide and still 14 units.
    QImage mark(QSize(static_cast<int>(kMarkSize), static_cast<int>(kMarkSize)) * ratio,
                QImage::Format_ARGB32_Premultiplied);
    mark.setDevicePixelRatio(ratio);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSymbol(painter, u"waveform", QPointF(kMarkSize / 2, kMarkSize / 2), kMarkSize, Qt::white, SymbolWeight::bold);
    // SourceIn keeps the alpha of the white symbol and replaces its colour, so the gradient shows
    // through the strokes alone.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QLinearGradient gradient(QPointF(0, 0), QPointF(kMarkSize, 0));
    gradient.setColorAt(0, accent.a);
    gradient.setColorAt(1, accent.b);
    painter.fillRect(QRectF(0, 0, kMarkSize, kMarkSize), gradient);
    // The accent travels inside the image as its cache key; `paint` builds the same string to
    // compare, so the two must change together.
    mark.setText(QStringLiteral("accent"), accent.a.name() + accent.b.name());
    return mark;
}

}  // namespace

TopBar::TopBar(AppModel& model, std::function<void(QPoint)> openMenu, QWidget* parent)
    : QWidget(parent), accent_(Theme::accent(0)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    menuButton_ = new IconButton({QStringLiteral("chevron.down"), kButtonSymbolSize, kButtonDiameter, false, Theme::text,
                                  QStringLiteral("Menu")},
                                 {}, this);
    // The menu is anchored at the button's bottom left corner, worked out at the click so that it
    // follows a moved window. An empty callback makes the click do nothing.
    menuButton_->setAction([this, open = std::move(openMenu)] {
        if (open) open(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
    });
    // The action holds a reference to the model, which therefore has to outlive this button.
    miniButton_ = new IconButton({QStringLiteral("rectangle.compress.vertical"), kButtonSymbolSize, kButtonDiameter, false,
                                  Theme::text, QStringLiteral("Switch to Mini Player (Ctrl+Shift+M)")},
                                 [&model] { model.window().toggleMode(); }, this);
}

void TopBar::setAccent(const Theme::Accent& accent) {
    // The mark shows the frame's accent; it repaints only when the drawn colour changes.
    if (accent_.a.rgba() == accent.a.rgba() && accent_.b.rgba() == accent.b.rgba()) return;
    accent_ = accent;
    // The accent is kept even when the GPU draws the mark, so switching back paints the current
    // one. The repaint covers x 78 to 93, the mark and one spare pixel, and leaves the name alone.
    if (!markOnGpu_) update(QRect(kLeading, 0, static_cast<int>(kMarkSize) + 1, kHeight));
}

void TopBar::setMarkOnGpu(bool onGpu) {
    if (onGpu == markOnGpu_) return;
    markOnGpu_ = onGpu;
    update();
}

void TopBar::forEachMarkShape(QSizeF size, const Theme::Accent& accent, const FillShapeSink& shape) {
    const QPointF centre(kLeading + kMarkSize / 2, size.height() / 2);
    const double width = symbolStrokeWidth(SymbolWeight::bold) * kMarkSize;
    for (const QLineF& stroke : waveformStrokes()) {
        const QPointF top = centre + stroke.p1() * kMarkSize;
        const QPointF bottom = centre + stroke.p2() * kMarkSize;
        // The capsule reaches half a stroke width past both ends, giving the round caps of a pen
        // stroke. The height is taken as bottom minus top, so a stroke's first point has to be the
        // upper one.
        const QRectF capsule(top.x() - width / 2, top.y() - width / 2, width, bottom.y() - top.y() + width);
        // The gradient runs over the whole mark rather than over each capsule, so neighbouring
        // strokes continue one blend.
        shape(FillShape::gradient(capsule, width / 2, FillShape::Axis::horizontal, kLeading, kLeading + kMarkSize,
                                  accent.a, accent.b));
    }
}

void TopBar::paint(QPainter& painter, QSizeF size, const Theme::Accent& accent, QImage& markCache, bool withMark) {
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    if (withMark && (markCache.isNull() || markCache.devicePixelRatio() != ratio ||
                     markCache.text(QStringLiteral("accent")) != accent.a.name() + accent.b.name())) {
        markCache = renderMark(accent, ratio);
    }
    const double centreY = size.height() / 2;
    if (withMark) painter.drawImage(QPointF(kLeading, centreY - kMarkSize / 2), markCache);
    const QFontMetricsF metrics(nameFont());
    painter.setFont(nameFont());
    painter.setPen(Theme::text);
    // This is the baseline that centres the line: with an ascent of 12 and a descent of 4 it lies
    // 4 below the middle, and the text spans 8 either way.
    painter.drawText(QPointF(kLeading + kMarkSize + kSpacing, centreY + (metrics.ascent() - metrics.descent()) / 2), kName);
}

void TopBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, QSizeF(size()), accent_, markCache_, !markOnGpu_);
}

void TopBar::resizeEvent(QResizeEvent* /*event*/) {
    const int diameter = static_cast<int>(kButtonDiameter);
    const int top = (height() - diameter) / 2;
    // Placed from the right edge: in a strip 400 wide the mini button starts at 370 and the menu
    // button at 332, leaving 8 between them.
    miniButton_->setGeometry(width() - diameter, top, diameter, diameter);
    menuButton_->setGeometry(width() - 2 * diameter - static_cast<int>(kSpacing), top, diameter, diameter);
}

}  // namespace corvatune
