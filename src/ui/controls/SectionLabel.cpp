/*
 * Draws one line of text in a fixed heading font and reports the size that line needs. The stored
 * text keeps its original case; the font does the capitalising when painting.
 */
#include "ui/controls/SectionLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/theme/Theme.h"
#include "ui/theme/Typography.h"

namespace corvatune {

SectionLabel::SectionLabel(const QString& text, QWidget* parent) : QWidget(parent) {
    setText(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont SectionLabel::font() {
    QFont font = systemFont(10.5, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    font.setCapitalization(QFont::AllUppercase);
    return font;
}

void SectionLabel::setText(const QString& text) {
    text_ = text;
    // The size hint depends on the text, so the layout has to be told to ask again.
    updateGeometry();
    update();
}

QSize SectionLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Measured in upper case to match what is drawn, and rounded up so that a fractional width is
    // not cut off.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_.toUpper()))),
            static_cast<int>(std::ceil(metrics.height()))};
}

void SectionLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Theme::text3);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

}  // namespace corvatune
