/*
 * Draws three coloured dots, each followed by its text, in one row centred vertically. Measuring
 * and painting walk the same list with the same font and spacings, so the width reported to the
 * layout matches what is drawn. Changing the texts only requests a repaint; resizing is left to
 * the owner.
 */
#include "ui/views/MiniFigures.h"

#include <QFontMetricsF>
#include <QPainter>

#include "ui/theme/Theme.h"
#include "ui/theme/Typography.h"

namespace corvatune {
namespace {

constexpr double kDot = 5;
constexpr double kDotGap = 6;
constexpr double kFigureSpacing = 12;

// The system font's digits share one width, so the figures do not jitter.
QFont figureFont() { return systemFont(11.5, QFont::Medium); }

std::array<std::pair<QColor, QString>, 3> figures(const MiniFigures::Texts& texts) {
    return {{{MiniFigures::kBpmDot, texts.bpm}, {MiniFigures::kCpuDot, texts.cpu}, {MiniFigures::kRamDot, texts.ram}}};
}

}  // namespace

MiniFigures::MiniFigures(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoSystemBackground); }

void MiniFigures::setTexts(const Texts& texts) {
    // Callers may pass the texts on every frame, as equal ones cost only this comparison.
    if (texts == texts_) return;
    texts_ = texts;
    update();
}

double MiniFigures::widthFor(const Texts& texts) {
    const QFontMetricsF metrics(figureFont());
    double width = 0;
    for (const auto& [color, text] : figures(texts)) width += kDot + kDotGap + metrics.horizontalAdvance(text);
    // Three figures have two spaces between them. Texts 20, 30 and 40 wide need 3 · 11 + 90 + 24 =
    // 147.
    return width + 2 * kFigureSpacing;
}

void MiniFigures::paint(QPainter& painter, QSizeF size, const Texts& texts) {
    const QFontMetricsF metrics(figureFont());
    const double centreY = size.height() / 2;
    // Centres the span from ascent to descent: with 11 and 3, the baseline lies 4 below the
    // middle.
    const double baseline = centreY + (metrics.ascent() - metrics.descent()) / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(figureFont());
    double x = 0;
    for (const auto& [color, text] : figures(texts)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(x + kDot / 2, centreY), kDot / 2, kDot / 2);
        x += kDot + kDotGap;
        painter.setPen(Theme::text2);
        painter.drawText(QPointF(x, baseline), text);
        x += metrics.horizontalAdvance(text) + kFigureSpacing;
    }
    painter.restore();
}

void MiniFigures::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paint(painter, QSizeF(size()), texts_);
}

}  // namespace corvatune
