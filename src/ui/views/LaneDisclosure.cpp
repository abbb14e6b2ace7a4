/*
 * Lays out a chevron and a line of text side by side and sizes the button to fit them. A change of
 * state swaps the text and the wanted size at once, while the chevron eases round to its new
 * angle. Painting reads the turn and the press effect at a single time and asks for further frames
 * while either still moves.
 */
#include "ui/views/LaneDisclosure.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "ui/theme/FrameClock.h"
#include "ui/theme/SymbolPainter.h"
#include "ui/theme/Theme.h"
#include "ui/theme/Typography.h"
#include "ui/views/SequencerLanes.h"
#include "ui/views/TextLine.h"

namespace corvatune {
namespace {

constexpr double kLeadingPadding = 2.0;
constexpr double kChevronSize = 9.0;
constexpr double kSpacing = 6.0;

QFont textFont() { return systemFont(11.0, QFont::Medium); }

}  // namespace

LaneDisclosure::LaneDisclosure(bool showingAll, QWidget* parent)
    : PressableButton(0.97, parent), showingAll_(showingAll), turn_(showingAll ? std::numbers::pi : 0.0) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString LaneDisclosure::text() const {
    if (showingAll_) return QStringLiteral("Show fewer");
    return QStringLiteral("Show all %1 lanes").arg(static_cast<qlonglong>(visibleLanes(true).size()));
}

void LaneDisclosure::setShowingAll(bool showingAll) {
    if (showingAll == showingAll_) return;
    showingAll_ = showingAll;
    turn_.animateTo(showingAll ? std::numbers::pi : 0.0, Theme::spring, FrameClock::now());
    // The size policy is fixed and the width follows the text, so the layout has to ask for
    // sizeHint again.
    updateGeometry();
    update();
}

QSize LaneDisclosure::sizeHint() const {
    const QFontMetricsF metrics(textFont());
    const double width = kLeadingPadding + kChevronSize + kSpacing + metrics.horizontalAdvance(text());
    // Rounding up and adding one leaves the text at least its measured width: an advance of 80.2
    // makes 97.2, so 99 wide, of which 82 remain after the 17 before the text.
    return {static_cast<int>(std::ceil(width)) + 1, static_cast<int>(std::ceil(metrics.height()))};
}

void LaneDisclosure::paintEvent(QPaintEvent* /*event*/) {
    const double now = FrameClock::now();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    pressStyle().apply(painter, bounds, now);
    const QPointF chevron(kLeadingPadding + kChevronSize / 2.0, bounds.center().y());
    painter.save();
    painter.translate(chevron);
    // The painter's origin is already at the chevron's centre, so it spins in place; rotate takes
    // degrees, hence π becomes 180.
    painter.rotate(turn_.value(now) * 180.0 / std::numbers::pi);
    paintSymbol(painter, u"chevron.down", QPointF(0.0, 0.0), kChevronSize, Theme::text3, SymbolWeight::bold);
    painter.restore();
    const double textLeft = kLeadingPadding + kChevronSize + kSpacing;
    TextLine::paint(painter, QRectF(textLeft, 0.0, bounds.width() - textLeft, bounds.height()), text(), textFont(),
                    Theme::text3, Qt::AlignLeft);
    continueAnimating(turn_.isAnimating(now) || pressStyle().isAnimating(now));
}

}  // namespace corvatune
