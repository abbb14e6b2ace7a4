/*
 * Lays out and paints one metric card from top to bottom: fill and border, dot and title, large
 * percentage, caption, then the caller's picture. The height comes from the font metrics and the
 * padding constants, while the width is whatever the rectangle offers. The static geometry
 * functions and paint share the same constants and header height, so shapes drawn elsewhere line
 * up with the texts painted here.
 */
#include "ui/views/MetricTile.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/theme/Shapes.h"
#include "ui/theme/Theme.h"
#include "ui/theme/Typography.h"
#include "ui/views/PreparedText.h"

namespace corvatune {
namespace {

constexpr double kDotDiameter = 6;
constexpr double kDotToTitle = 5;
constexpr double kValueToSign = 1;
constexpr double kBorderWidth = 0.5;

double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

// The taller of title line and dot sets the row, so the dot stays inside it even with a very small
// font.
double headerHeight() { return std::max(lineHeight(MetricTile::titleFont()), kDotDiameter); }

}  // namespace

QString MetricTile::percentText(double value) {
    const double percent = value * 100;
    // NaN and infinity must be caught before the cast below, which is undefined for them.
    if (!std::isfinite(percent)) return QStringLiteral("0");
    return QString::number(static_cast<long long>(std::round(percent)));  // std::round: halves away from zero
}

QFont MetricTile::titleFont() { return systemFont(11, QFont::DemiBold); }
QFont MetricTile::valueFont() { return systemFont(28, QFont::DemiBold); }
QFont MetricTile::percentSignFont() { return systemFont(14, QFont::Medium); }
QFont MetricTile::captionFont() { return systemFont(10, QFont::Medium); }

double MetricTile::height() {
    // Measured on the first call and kept for the life of the program, so later font changes do
    // not alter it. The constants add up to 58, and the three text rows come on top.
    static const double natural = 2 * kPadding + headerHeight() + kRowSpacing + lineHeight(valueFont()) + kRowSpacing +
           lineHeight(captionFont()) + kRowSpacing + kVisualTopPadding + kVisualHeight;
    return natural;
}

QRectF MetricTile::visualRect(const QRectF& rect) {
    // Counted from the natural height, not from the bottom of `rect`, so a taller rectangle leaves
    // the picture where it is. A tile 120 wide gives a picture 98 wide.
    const double bottom = rect.top() + height() - kPadding;
    return {rect.left() + kPadding, bottom - kVisualHeight, rect.width() - 2 * kPadding, kVisualHeight};
}

bool MetricTile::fits(const QRectF& rect) { return rect.width() > 2 * kPadding; }

FillShape MetricTile::dot(const QRectF& rect) const {
    const QPointF centre(rect.left() + kPadding + kDotDiameter / 2, rect.top() + kPadding + headerHeight() / 2);
    return FillShape::circle(centre, kDotDiameter / 2, tint);
}

FillShape MetricTile::fill(const QRectF& rect) {
    return FillShape::solid(QRectF(rect.topLeft(), QSizeF(rect.width(), height())), kCornerRadius, whiteAt(0.05));
}

void MetricTile::paint(QPainter& painter, const QRectF& rect, const Visual& visual) const {
    if (!fits(rect)) return;  // squeezed out of sight: nothing fits
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(rect.topLeft(), QSizeF(rect.width(), height()));
    if (!shapesElsewhere) fill(rect).paint(painter);
    // A stroke is centred on its path, so moving the path in by half the pen, 0.25, keeps the
    // whole border inside the tile. The radius shrinks equally, to 13.75, so the corners stay
    // concentric with the fill.
    const double inset = kBorderWidth / 2;
    painter.strokePath(roundedRect(tile.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset),
                       QPen(Theme::hairline, kBorderWidth));

    const double left = tile.left() + kPadding;
    const double width = tile.width() - 2 * kPadding;
    double y = tile.top() + kPadding;

    const double header = headerHeight();
    if (!shapesElsewhere) dot(rect).paint(painter);
    const double titleX = left + kDotDiameter + kDotToTitle;
    PreparedText::draw(painter, QRectF(titleX, y, width - (titleX - left), header), Qt::AlignLeft, title, titleFont(),
                       Theme::text2);
    y += header + kRowSpacing;

    // The number and its percent sign share the first text baseline.
    const QFontMetricsF valueMetrics(valueFont());
    const double baseline = y + valueMetrics.ascent();
    const QString number = percentText(value);
    PreparedText::drawOnBaseline(painter, QPointF(left, baseline), number, valueFont(), Theme::text);
    // The sign follows the measured width of the number, so it moves right when the value gains a
    // digit.
    const double signX = left + PreparedText::size(number, valueFont()).width() + kValueToSign;
    PreparedText::drawOnBaseline(painter, QPointF(signX, baseline), QStringLiteral("%"), percentSignFont(), Theme::text3);
    y += valueMetrics.height() + kRowSpacing;

    const QFontMetricsF captionMetrics(captionFont());
    // Elided only when too wide, so a caption that fits is passed on unchanged.
    const QString shown = PreparedText::size(caption, captionFont()).width() <= width
                              ? caption
                              : captionMetrics.elidedText(caption, Qt::ElideRight, width);
    PreparedText::draw(painter, QRectF(left, y, width, captionMetrics.height()), Qt::AlignLeft, shown, captionFont(),
                       Theme::text3);
    painter.restore();

    // Called after the restore, so the picture gets the painter in the caller's state, without the
    // settings made above. An empty function leaves the area blank.
    if (visual) visual(painter, visualRect(rect));
}

}  // namespace corvatune
