/*
 * Paints one line of text and asks for a repaint or a new layout when a setter brings a real
 * change. The widget's own paint event goes through the same static function that other views can
 * call, so both shorten and centre text alike.
 */
#include "ui/views/TextLine.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace corvatune {

TextLine::TextLine(const QString& text, const QFont& font, const QColor& color, Qt::Alignment alignment,
                   QWidget* parent)
    : QWidget(parent), text_(text), font_(font), color_(color), alignment_(alignment) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TextLine::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // The size hint depends on the text, so the layout has to ask for it again; a new colour or
    // strike-out needs a repaint alone.
    updateGeometry();
    update();
}

void TextLine::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void TextLine::setStrikeOut(bool strikeOut) {
    if (strikeOut == font_.strikeOut()) return;
    font_.setStrikeOut(strikeOut);
    update();
}

QSize TextLine::sizeHint() const {
    const QFontMetricsF metrics(font_);
    // Rounded up, so that a text 41.2 wide gets 42 pixels and is not shortened in its own hint.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))), static_cast<int>(std::ceil(metrics.height()))};
}

void TextLine::paint(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                     const QColor& color, Qt::Alignment alignment) {
    const QFontMetricsF metrics(font);
    // Half a pixel of tolerance keeps rounding from cutting a text that fits: one 100.4 wide is
    // drawn whole in a width of 100.
    const QString shown = metrics.horizontalAdvance(text) <= rect.width() + 0.5
                              ? text
                              : metrics.elidedText(text, Qt::ElideRight, rect.width());
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, static_cast<int>(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

void TextLine::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paint(painter, rect(), text_, font_, color_, alignment_);
}

}  // namespace corvatune
