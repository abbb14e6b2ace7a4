/*
 * Paints the visualiser from one frame of live data: a layout is made from the size and the two
 * mode flags, then the orb, rings, ribbon, sparkles and history strip are drawn back to front. The
 * flash levels drive the orb, the rings and the sparkles, while the time moves the ribbon and the
 * sparkles. The geometry and colours of the orb, the labels and the present marker come from
 * functions of their own, which other code can call to match this drawing. A caller may pass kept
 * layers, through which the orb and the strip are then painted.
 */
#include "ui/views/VisualizerCanvas.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

#include "ui/theme/Typography.h"
#include "ui/views/PreparedText.h"
#include "ui/views/Sparkles.h"
#include "ui/views/SpectrumRibbon.h"

namespace corvatune {
namespace {

const QString kOlderLabel = QStringLiteral("8s ago");
const QString kNowLabel = QStringLiteral("now");

// Replaces the colour's alpha rather than scaling it, and clamps the opacity so that strong levels
// stay within 0 to 1.
QColor atOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// Keeps the hue at zero alpha, so a gradient fades out within its own colour instead of drifting
// towards another.
QColor clear(QColor color) { return atOpacity(color, 0.0); }

QFont labelFont() { return systemFont(10, QFont::Medium); }

// The glow goes first so that the core lies over it. A radius of zero or less skips that part. The
// painter is left without a pen and with a gradient brush, so later steps have to set their own.
void paintGlowAndCore(QPainter& painter, const VisualizerCanvas::OrbLook& look) {
    painter.setPen(Qt::NoPen);
    if (look.glowRadius > 0) {
        QRadialGradient glow(look.centre, look.glowRadius);
        glow.setColorAt(0.0, look.glowInner);
        glow.setColorAt(1.0, look.glowOuter);
        painter.setBrush(glow);
        painter.drawEllipse(look.centre, look.glowRadius, look.glowRadius);
    }
    if (look.coreRadius > 0) {
        QRadialGradient core(look.centre, look.coreRadius);
        core.setColorAt(0.0, look.coreInner);
        core.setColorAt(1.0, look.coreOuter);
        painter.setBrush(core);
        painter.drawEllipse(look.centre, look.coreRadius, look.coreRadius);
    }
}

void paintRing(QPainter& painter, const VisualizerLayout& layout, const VisualizerLayout::Ring& ring) {
    if (!ring.visible()) return;
    // Clears the brush left by the orb, which would otherwise fill the ring.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ring.color, ring.lineWidth));
    painter.drawEllipse(layout.centre, ring.radius, ring.radius);
}

void paintHistoryLabels(QPainter& painter, const VisualizerLayout& layout) {
    PreparedText::draw(painter, VisualizerCanvas::olderLabelRect(layout), Qt::AlignLeft, kOlderLabel, labelFont(),
                       Theme::text3);
    PreparedText::draw(painter, VisualizerCanvas::nowLabelRect(layout), Qt::AlignRight, kNowLabel, labelFont(),
                       Theme::text3);
}

void paintHistoryStrip(QPainter& painter, const VisualizerLayout& layout, const LiveSnapshot::LevelHistory& history,
                       const Theme::Accent& accent) {
    // The bars, labels and marker are painted by one function because the kept strip takes it as a
    // callback; whatever the strip shows has to be drawn from these arguments.
    layout.historyBars().paint(painter, history, accent);
    paintHistoryLabels(painter, layout);

    painter.setPen(QPen(VisualizerCanvas::presentMarkerColor(), 1, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(VisualizerCanvas::presentMarker(layout));
}

QRectF labelRect(const VisualizerLayout& layout, const QString& text, bool trailing) {
    const QRectF strip = layout.historyRect();
    const QSizeF size = PreparedText::size(text, labelFont());
    const double width = size.width();
    const double height = size.height();
    const double x = trailing ? strip.right() - width : strip.left();
    // The label is centred 8 below the strip: a text 12 high runs from 2 to 14 under it. Its width
    // is the measured one, so the trailing label ends flush with the strip's right edge.
    return {x, strip.bottom() + 8 - height / 2, width, height};
}

}  // namespace

VisualizerCanvas::VisualizerCanvas(bool compact, bool showHistory, QWidget* parent)
    : QWidget(parent), compact_(compact), showHistory_(showHistory) {
    setAttribute(Qt::WA_NoSystemBackground);
    // Gives a paint before the first frame an accent to draw with.
    frame_.accent = Theme::accent(0);
}

void VisualizerCanvas::setFrame(const LiveSnapshot& snap, double time, const Theme::Accent& accent) {
    frame_.snap = snap;
    frame_.time = time;
    frame_.accent = accent;
    // Repaints without comparing, since the time alone already changes the picture.
    update();
}

VisualizerCanvas::OrbLook VisualizerCanvas::orbLook(const VisualizerLayout& layout, double kick, double bass,
                                                   const Theme::Accent& accent) {
    OrbLook look;
    look.centre = layout.centre;
    look.coreRadius = layout.orbRadius(kick);
    look.glowRadius = 2.4 * look.coreRadius;
    // At rest the glow's centre has an opacity of 0.2; a full kick and full bass bring it to 0.62.
    // The core below goes from 0.55 to 0.9 with the kick alone.
    look.glowInner = atOpacity(accent.a, 0.2 + 0.32 * kick + 0.1 * bass);
    look.glowOuter = clear(accent.a);
    look.coreInner = atOpacity(accent.b, 0.55 + 0.35 * kick);
    look.coreOuter = clear(accent.a);
    return look;
}

QLineF VisualizerCanvas::presentMarker(const VisualizerLayout& layout) {
    const QRectF strip = layout.historyRect();
    // The marker stands 4 to the right of the strip, clear of the newest bar.
    const double x = strip.right() + 4;
    return {QPointF(x, strip.top() + 2), QPointF(x, strip.bottom())};
}

QColor VisualizerCanvas::presentMarkerColor() { return atOpacity(Qt::white, 0.5); }

void VisualizerCanvas::paintOrb(QPainter& painter, const VisualizerLayout& layout, double kick, double bass,
                                const Theme::Accent& accent) {
    paintGlowAndCore(painter, orbLook(layout, kick, bass, accent));
}

QRectF VisualizerCanvas::orbArea(const VisualizerLayout& layout, double kick) {
    // The factor has to equal the one in `orbLook`: this rectangle bounds the kept orb layer, and
    // a smaller one would cut off the edge of the glow.
    const double glowRadius = 2.4 * layout.orbRadius(kick);
    return {layout.centre - QPointF(glowRadius, glowRadius), QSizeF(2 * glowRadius, 2 * glowRadius)};
}

QRectF VisualizerCanvas::olderLabelRect(const VisualizerLayout& layout) { return labelRect(layout, kOlderLabel, false); }

QRectF VisualizerCanvas::nowLabelRect(const VisualizerLayout& layout) { return labelRect(layout, kNowLabel, true); }

void VisualizerCanvas::paint(QPainter& painter, QSizeF size, const Frame& frame, bool compact, bool showHistory,
                             KeptLayers* kept) {
    const VisualizerLayout layout = VisualizerLayout::make(size, compact, showHistory);
    const auto& flash = frame.snap.flash;
    // The order of the flash levels is fixed here: kick, bass, snare, hat.
    const double kick = flash[0];
    const double bass = flash[1];
    const double snare = flash[2];
    const double hat = flash[3];

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto orb = [&](QPainter& p) { paintOrb(p, layout, kick, bass, frame.accent); };
    const double pixelRatio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF canvas(QPointF(0, 0), size);
    if (kept != nullptr) {
        // The area is cut to the canvas, so a glow larger than the view takes no room in the layer
        // beyond what can be seen. The layer is rendered with the painter's pixel ratio and the
        // reduction the caller chose, then blended where direct drawing would have gone.
        kept->orb.render(orbArea(layout, kick) & canvas, pixelRatio, kept->orbReduction, orb);
        kept->orb.layOnto(painter, QPainter::CompositionMode_SourceOver);
    } else {
        orb(painter);
    }
    paintRing(painter, layout, layout.kickRing(kick));
    paintRing(painter, layout, layout.snareRing(kick, snare, frame.accent));

    SpectrumRibbon::paint(painter, layout, SpectrumRibbon::rows(frame.snap.bands, frame.time, layout.bandsUsed),
                          frame.accent);
    if (layout.sparkles) Sparkles::paint(painter, layout, frame.time, hat);
    if (layout.history) {
        if (kept != nullptr) {
            // The kept strip gets the same function as the direct path below, so both give the
            // same bars, labels and marker.
            kept->strip.paint(painter, layout, frame.snap.levelHistory, frame.accent, paintHistoryStrip);
        } else {
            paintHistoryStrip(painter, layout, frame.snap.levelHistory, frame.accent);
        }
    }
    painter.restore();
}

// Draws just the texts that do not depend on a frame, at the same places as `paint`, for a caller
// that has the moving parts drawn separately. Without a history strip it draws nothing.
void VisualizerCanvas::paintStill(QPainter& painter, QSizeF size, bool compact, bool showHistory) {
    const VisualizerLayout layout = VisualizerLayout::make(size, compact, showHistory);
    if (layout.history) paintHistoryLabels(painter, layout);
}

void VisualizerCanvas::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paint(painter, QSizeF(size()), frame_, compact_, showHistory_);
}

}  // namespace corvatune
