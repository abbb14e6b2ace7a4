/*
 * Draws a round symbol button whose colours are mixed from two animated values, hover and
 * activity, each running between 0 and 1. The setters store the new style and start a fade or a
 * repaint where one is needed. `paintEvent` reads both values at a single moment and asks for more
 * frames while anything still moves.
 */
#include "ui/controls/IconButton.h"

#include <QPainter>

#include "ui/theme/FrameClock.h"
#include "ui/theme/SymbolPainter.h"
#include "ui/theme/Theme.h"

namespace corvatune {
namespace {

// Straight interpolation of all four channels: colours here also fade in and out.
QColor blend(const QColor& from, const QColor& to, double t) {
    const auto mix = [t](float a, float b) { return a + static_cast<float>(t) * (b - a); };
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

constexpr double kActiveCircleOpacity = 0.14;
constexpr double kHoverCircleOpacity = 0.10;

// Activity is blended over the hover result, so hover counts for less as `active` rises: a hovered
// circle has opacity 0.10 when inactive, 0.12 halfway and 0.14 when active.
QColor circleAt(double active, double hover) {
    return blend(blend(Theme::white(0.0), Theme::white(kHoverCircleOpacity), hover), Theme::white(kActiveCircleOpacity),
                 active);
}

QColor symbolAt(double active, double hover, const QColor& tint) {
    return blend(blend(Theme::text2, Theme::text, hover), tint, active);
}

}  // namespace

// `active_` starts at its end value, so a button created active shows no fade. It reads `style_`,
// which is declared before it and therefore already set.
IconButton::IconButton(Style style, std::function<void()> action, QWidget* parent)
    : PressableButton(0.94, parent), style_(std::move(style)), active_(style_.active ? 1.0 : 0.0) {
    setAction(std::move(action));
    setToolTip(style_.help);
    setFixedSize(sizeHint());
}

void IconButton::setSystemName(const QString& name) {
    style_.systemName = name;
    update();
}

void IconButton::setActive(bool active) {
    if (active == style_.active) return;
    style_.active = active;
    active_.animateTo(active ? 1.0 : 0.0, Theme::quick, FrameClock::now());
    update();
}

void IconButton::setTint(const QColor& tint) {
    // Tints that follow the load arrive every frame; repaint only when the drawn colour changes.
    const bool visible = tint.rgba() != style_.tint.rgba();
    // Stored even without a repaint: `rgba()` rounds to 8 bits a channel, and a slow drift still
    // repaints at the step that crosses into another rounded colour.
    style_.tint = tint;
    if (visible) update();
}

void IconButton::setHelp(const QString& help) {
    style_.help = help;
    setToolTip(help);
}

QSize IconButton::sizeHint() const {
    const int side = static_cast<int>(std::ceil(style_.diameter));
    return {side, side};
}

void IconButton::hoverChanged(bool hovered, double now) { hover_.animateTo(hovered ? 1.0 : 0.0, Theme::quick, now); }

bool IconButton::hitButton(const QPoint& position) const {
    // The floating-point centre of a 30 px side is 15, where the integer `QRect::center()` would
    // give 14 and shift the hit circle.
    const QPointF offset = QPointF(position) - QRectF(rect()).center();
    const double radius = style_.diameter / 2.0;
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

void IconButton::paintEvent(QPaintEvent* /*event*/) {
    const double now = FrameClock::now();
    const double hover = hover_.value(now);
    const double active = active_.value(now);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF label(QRectF(rect()).center() - QPointF(style_.diameter, style_.diameter) / 2.0,
                       QSizeF(style_.diameter, style_.diameter));
    // Comes before any drawing so that the press effect covers circle and symbol alike.
    pressStyle().apply(painter, label, now);
    painter.setPen(Qt::NoPen);
    painter.setBrush(circleAt(active, hover));
    painter.drawEllipse(label);
    paintSymbol(painter, style_.systemName, label.center(), style_.symbolSize, symbolAt(active, hover, style_.tint),
                SymbolWeight::semibold);
    continueAnimating(hover_.isAnimating(now) || active_.isAnimating(now) || pressStyle().isAnimating(now));
}

}  // namespace corvatune
