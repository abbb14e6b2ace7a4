/*
 * Draws a white disc that cross-fades between a play and a pause symbol and casts an
 * accent-coloured glow. `paintEvent` paints the disc and symbols, while `paintHalo` paints the
 * glow outside the masked widget unless `setGlowElsewhere` has turned it off. Both take their size
 * from `hoverScale`, so disc and glow grow together. The play state is clamped to 0–1 before use,
 * since a spring may overshoot its target.
 */
#include "ui/controls/PlayPauseButton.h"

#include <QPainter>
#include <cmath>

#include "ui/theme/FrameClock.h"
#include "ui/theme/SoftShadow.h"
#include "ui/theme/SymbolPainter.h"
#include "ui/theme/Theme.h"

namespace corvatune {
namespace {

constexpr Animation kHoverAnimation = Animation::spring(0.3, 0.7);
constexpr Animation kStateAnimation = Animation::spring(0.3, 0.8);
constexpr double kHoverScale = 1.06;
constexpr double kSymbolScale = 0.38;
constexpr double kPlayNudge = 0.03;  // the triangle's visual centre sits left of its box
constexpr double kShadowOffsetY = 2.0;
constexpr double kStartScale = 0.6;

struct Glow {
    double opacity;
    double blur;
};
// The two ends between which `glow()` interpolates: halfway through the change the opacity is
// 0.365 and the blur 12.
constexpr Glow kStoppedGlow{0.18, 8.0};
constexpr Glow kPlayingGlow{0.55, 16.0};

}  // namespace

PlayPauseButton::PlayPauseButton(bool isPlaying, const QColor& accent, double diameter, std::function<void()> action,
                                 QWidget* parent)
    : PressableButton(0.92, parent), isPlaying_(isPlaying), accent_(accent), diameter_(diameter),
      playing_(isPlaying ? 1.0 : 0.0) {
    setAction(std::move(action));
    setToolTip(QStringLiteral("Play / Pause (Space)"));
    setFixedSize(sizeHint());
    // Built from `rect()`, so the fixed size must be set first.
    setMask(QRegion(rect(), QRegion::Ellipse));
    const double hoverGrowth = diameter_ * (kHoverScale - 1.0) / 2.0;
    // Sized for the largest glow, playing and hovered; a smaller margin would cut it off at the
    // halo's edge.
    addHalo(static_cast<int>(std::ceil(circleShadowReach(kPlayingGlow.blur) + kShadowOffsetY + hoverGrowth)));
}

double PlayPauseButton::margin() const {
    // The hover growth, and a pixel for the antialiased rim, which the circular mask must not cut.
    return std::ceil(diameter_ * (kHoverScale - 1.0) / 2.0) + 1.0;
}

// A 50 px disc grows 1.5 px a side on hover, so the margin is 2 + 1 = 3 and the side 56.
QSize PlayPauseButton::sizeHint() const {
    const int side = static_cast<int>(std::ceil(diameter_ + 2.0 * margin()));
    return {side, side};
}

void PlayPauseButton::setPlaying(bool isPlaying) {
    if (isPlaying == isPlaying_) return;
    isPlaying_ = isPlaying;
    playing_.animateTo(isPlaying ? 1.0 : 0.0, kStateAnimation, FrameClock::now());
    refresh();
}

void PlayPauseButton::setAccent(const QColor& accent) {
    // The accent follows the load every frame; repaint only when the drawn colour changes.
    const bool visible = accent.rgba() != accent_.rgba();
    accent_ = accent;
    // With the glow elsewhere nothing painted here uses the accent. The colour is still stored,
    // and `setGlowElsewhere(false)` refreshes with the latest one.
    if (visible && !glowElsewhere_) refresh();
}

void PlayPauseButton::setGlowElsewhere(bool elsewhere) {
    if (elsewhere == glowElsewhere_) return;
    glowElsewhere_ = elsewhere;
    refresh();
}

void PlayPauseButton::hoverChanged(bool hovered, double now) {
    hover_.animateTo(hovered ? 1.0 : 0.0, kHoverAnimation, now);
}

// Tests the disc at its resting size: neither the margin nor the hover growth takes clicks.
bool PlayPauseButton::hitButton(const QPoint& position) const {
    const QPointF offset = QPointF(position) - QRectF(rect()).center();
    const double radius = diameter_ / 2.0;
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

void PlayPauseButton::paintSymbolLayer(QPainter& painter, bool playingSymbol, double visibility, QPointF centre) const {
    if (visibility <= 0.001) return;
    painter.save();
    // The symbol grows as it appears: visibility 0.5 gives a scale of 0.8.
    const double scale = kStartScale + (1.0 - kStartScale) * visibility;
    painter.translate(centre);
    painter.scale(scale, scale);
    // Multiplied rather than replaced, so an opacity already set on the painter still counts.
    painter.setOpacity(painter.opacity() * std::min(visibility, 1.0));
    const QPointF nudge(playingSymbol ? 0.0 : kPlayNudge * diameter_, 0.0);
    paintSymbol(painter, symbolFor(playingSymbol), nudge, kSymbolScale * diameter_, Theme::black(0.88),
                SymbolWeight::bold);
    painter.restore();
}

double PlayPauseButton::hoverScale(double now) const { return 1.0 + (kHoverScale - 1.0) * hover_.value(now); }

// Hovering grows the glow with the disc, about the disc's centre.
FillShape PlayPauseButton::glow() const {
    const double now = FrameClock::now();
    const double playing = std::clamp(playing_.value(now), 0.0, 1.0);
    const QPointF centre = QRectF(rect()).center();
    const double scale = hoverScale(now);
    QColor color = accent_;
    color.setAlphaF(static_cast<float>(kStoppedGlow.opacity + (kPlayingGlow.opacity - kStoppedGlow.opacity) * playing));
    const double blur = kStoppedGlow.blur + (kPlayingGlow.blur - kStoppedGlow.blur) * playing;
    // Offset, radius and blur share one scale, which keeps the shadow's proportions to the disc.
    return FillShape::circleShadow(centre + QPointF(0.0, kShadowOffsetY * scale), diameter_ / 2.0 * scale, color,
                                   blur * scale);
}

void PlayPauseButton::paintHalo(QPainter& painter) {
    if (glowElsewhere_) return;
    painter.setRenderHint(QPainter::Antialiasing);
    glow().paint(painter);
}

void PlayPauseButton::paintEvent(QPaintEvent* /*event*/) {
    const double now = FrameClock::now();
    const double playing = std::clamp(playing_.value(now), 0.0, 1.0);
    const double scale = hoverScale(now);
    const QPointF centre = QRectF(rect()).center();
    const double radius = diameter_ / 2.0;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF label(centre - QPointF(radius, radius), QSizeF(diameter_, diameter_));
    // Moves the origin to the centre for the scaling and back again; otherwise the disc would grow
    // away from the top-left corner.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    pressStyle().apply(painter, label, now);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(label);
    // The two visibilities add up to 1: at `playing` 0.25 the play symbol has opacity 0.75 and
    // scale 0.9, the pause symbol 0.25 and 0.7.
    paintSymbolLayer(painter, false, 1.0 - playing, centre);
    paintSymbolLayer(painter, true, playing, centre);

    continueAnimating(hover_.isAnimating(now) || playing_.isAnimating(now) || pressStyle().isAnimating(now));
}

}  // namespace corvatune
