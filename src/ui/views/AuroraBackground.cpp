#include "ui/views/AuroraBackground.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace corvatune {
namespace {

// The glows span most of the window, so an eighth of the resolution loses nothing visible.
constexpr double kReduction = 8.0;
// The glows move at most about 9 px/s on a 1280-wide window, across gradients that change by one
// level every 12 px or so: a half-second step moves no pixel by half a level.
constexpr double kTimeStep = 0.5;
// The pulse adds at most 0.05 opacity; quarters of it are steps of about three levels at the
// glows' centres, fading to nothing outward, so a kick still swells the light in four steps.
constexpr double kPulseSteps = 4.0;

QColor atOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

void fillGlow(QPainter& painter, const QRectF& canvas, const AuroraBackground::Glow& glow, double radius,
              const QColor& color) {
    if (!(radius > 0)) return;
    QRadialGradient gradient(glow.centre, radius);
    gradient.setColorAt(0.0, atOpacity(color, glow.opacity));
    gradient.setColorAt(1.0, atOpacity(color, 0.0));
    painter.fillRect(canvas, gradient);
}

}  // namespace

AuroraBackground::Glow AuroraBackground::firstGlow(QSizeF size, const Inputs& in) {
    return {{size.width() * (0.22 + 0.06 * std::sin(0.11 * in.time)), size.height() * (0.10 + 0.05 * std::cos(0.09 * in.time))},
            0.26 + 0.05 * in.pulse};
}

AuroraBackground::Glow AuroraBackground::secondGlow(QSizeF size, const Inputs& in) {
    return {{size.width() * (0.82 + 0.06 * std::cos(0.08 * in.time)), size.height() * (0.78 + 0.05 * std::sin(0.12 * in.time))},
            0.2 + 0.05 * in.pulse};
}

double AuroraBackground::glowRadius(QSizeF size) { return 0.62 * std::max(size.width(), size.height()); }

namespace {

// The picture laid out for `size`, filling `canvas` (which may reach past it).
void paintLayers(QPainter& painter, QSizeF size, const QRectF& canvas, const AuroraBackground::Inputs& inputs) {
    const double radius = AuroraBackground::glowRadius(size);
    painter.save();
    painter.fillRect(canvas, Theme::bg);
    fillGlow(painter, canvas, AuroraBackground::firstGlow(size, inputs), radius, inputs.accent.a);
    fillGlow(painter, canvas, AuroraBackground::secondGlow(size, inputs), radius, inputs.accent.b);
    QLinearGradient shade(0, 0, 0, size.height());
    shade.setColorAt(0.0, blackAt(0.0));
    shade.setColorAt(1.0, blackAt(AuroraBackground::kShadeOpacity));
    painter.fillRect(canvas, shade);
    painter.restore();
}

}  // namespace

void AuroraBackground::paintExact(QPainter& painter, QSizeF size, const Inputs& inputs) {
    paintLayers(painter, size, QRectF(QPointF(0, 0), size), inputs);
}

AuroraBackground::Inputs AuroraBackground::settled(const Inputs& inputs) {
    Inputs result = inputs;
    result.time = std::floor(inputs.time / kTimeStep) * kTimeStep;
    result.pulse = std::round(std::clamp(inputs.pulse, 0.0, 1.0) * kPulseSteps) / kPulseSteps;
    return result;
}

namespace {

// The glows show the accent at most at 0.31 opacity, so a channel that moves by less than this
// changes no pixel by more than about a level. The load nudges the accent by a level or two
// many times a second; each would otherwise recompose the whole window.
constexpr int kVisibleAccentStep = 4;

}  // namespace

bool AuroraBackground::samePicture(const Inputs& a, const Inputs& b) {
    const Inputs p = settled(a);
    const Inputs q = settled(b);
    return p.time == q.time && p.pulse == q.pulse && Theme::accentsWithin(p.accent, q.accent, kVisibleAccentStep);
}

bool AuroraBackground::Renderer::shows(const Inputs& inputs) const {
    return !picture_.isNull() && samePicture(pictured_, inputs);
}

void AuroraBackground::Renderer::render(QSizeF size, double pixelRatio, const Inputs& inputs) {
    const Inputs shown = settled(inputs);
    // One extra pixel on each side keeps the upscale's edge samples inside the picture.
    const QSize reduced(static_cast<int>(std::ceil(size.width() / kReduction)) + 1,
                        static_cast<int>(std::ceil(size.height() / kReduction)) + 1);
    if (scratch_.size() != reduced) scratch_ = QImage(reduced, QImage::Format_RGB32);
    {
        QPainter small(&scratch_);
        small.scale(1.0 / kReduction, 1.0 / kReduction);
        paintLayers(small, size, QRectF(QPointF(0, 0), QSizeF(reduced) * kReduction), shown);
    }
    // Kept at device resolution, so that every later repaint is a plain copy.
    const QSize full = (size * pixelRatio).toSize();
    if (picture_.size() != full) picture_ = QImage(full, QImage::Format_RGB32);
    picture_.setDevicePixelRatio(pixelRatio);
    QPainter large(&picture_);
    large.setRenderHint(QPainter::SmoothPixmapTransform);
    large.drawImage(QRectF(QPointF(0, 0), size), scratch_, QRectF(0, 0, size.width() / kReduction, size.height() / kReduction));
    pictured_ = inputs;
    ++renders_;
}

void AuroraBackground::Renderer::paint(QPainter& painter, QSizeF size, const Inputs& inputs) {
    if (size.isEmpty()) return;
    const double pixelRatio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const bool current = shows(inputs) && picture_.size() == (size * pixelRatio).toSize() &&
                         picture_.devicePixelRatioF() == pixelRatio;
    if (!current) render(size, pixelRatio, inputs);
    // Only the exposed part is copied: the painter's clip limits the copy.
    painter.drawImage(QPointF(0, 0), picture_);
}

AuroraBackground::AuroraBackground(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    inputs_.accent = Theme::accent(0);
}

void AuroraBackground::setFrame(const Theme::Accent& accent, double time, double pulse) {
    inputs_ = {accent, time, pulse};
    // Against the picture shown, not the last frame: a slow drift must still show in the end.
    if (!renderer_.shows(inputs_)) update();
}

void AuroraBackground::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    renderer_.paint(painter, QSizeF(size()), inputs_);
}

}  // namespace corvatune
