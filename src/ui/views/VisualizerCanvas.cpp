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

QColor atOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

QColor clear(QColor color) { return atOpacity(color, 0.0); }

QFont labelFont() { return systemFont(10, QFont::Medium); }

void paintGlowAndCore(QPainter& painter, const VisualizerLayout& layout, double radius, double kick, double bass,
                      const Theme::Accent& accent) {
    const QPointF centre = layout.centre;
    painter.setPen(Qt::NoPen);
    const double glowRadius = 2.4 * radius;
    if (glowRadius > 0) {
        QRadialGradient glow(centre, glowRadius);
        glow.setColorAt(0.0, atOpacity(accent.a, 0.2 + 0.32 * kick + 0.1 * bass));
        glow.setColorAt(1.0, clear(accent.a));
        painter.setBrush(glow);
        painter.drawEllipse(centre, glowRadius, glowRadius);
    }
    if (radius > 0) {
        QRadialGradient core(centre, radius);
        core.setColorAt(0.0, atOpacity(accent.b, 0.55 + 0.35 * kick));
        core.setColorAt(1.0, clear(accent.a));
        painter.setBrush(core);
        painter.drawEllipse(centre, radius, radius);
    }
}

void paintRing(QPainter& painter, const VisualizerLayout& layout, const VisualizerLayout::Ring& ring) {
    if (!ring.visible()) return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ring.color, ring.lineWidth));
    painter.drawEllipse(layout.centre, ring.radius, ring.radius);
}

void paintHistoryStrip(QPainter& painter, const VisualizerLayout& layout, const LiveSnapshot::LevelHistory& history,
                       const Theme::Accent& accent) {
    const QRectF strip = layout.historyRect();
    layout.historyBars().paint(painter, history, accent);

    PreparedText::draw(painter, VisualizerCanvas::olderLabelRect(layout), Qt::AlignLeft, kOlderLabel, labelFont(),
                       Theme::text3);
    PreparedText::draw(painter, VisualizerCanvas::nowLabelRect(layout), Qt::AlignRight, kNowLabel, labelFont(),
                       Theme::text3);

    const double markerX = strip.right() + 4;
    painter.setPen(QPen(atOpacity(Qt::white, 0.5), 1, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(markerX, strip.top() + 2), QPointF(markerX, strip.bottom()));
}

QRectF labelRect(const VisualizerLayout& layout, const QString& text, bool trailing) {
    const QRectF strip = layout.historyRect();
    const QSizeF size = PreparedText::size(text, labelFont());
    const double width = size.width();
    const double height = size.height();
    const double x = trailing ? strip.right() - width : strip.left();
    return {x, strip.bottom() + 8 - height / 2, width, height};
}

}  // namespace

VisualizerCanvas::VisualizerCanvas(bool compact, bool showHistory, QWidget* parent)
    : QWidget(parent), compact_(compact), showHistory_(showHistory) {
    setAttribute(Qt::WA_NoSystemBackground);
    frame_.accent = Theme::accent(0);
}

void VisualizerCanvas::setFrame(const LiveSnapshot& snap, double time, const Theme::Accent& accent) {
    frame_.snap = snap;
    frame_.time = time;
    frame_.accent = accent;
    update();
}

void VisualizerCanvas::paintOrb(QPainter& painter, const VisualizerLayout& layout, double kick, double bass,
                                const Theme::Accent& accent) {
    paintGlowAndCore(painter, layout, layout.orbRadius(kick), kick, bass, accent);
}

QRectF VisualizerCanvas::orbArea(const VisualizerLayout& layout, double kick) {
    const double glowRadius = 2.4 * layout.orbRadius(kick);
    return {layout.centre - QPointF(glowRadius, glowRadius), QSizeF(2 * glowRadius, 2 * glowRadius)};
}

QRectF VisualizerCanvas::olderLabelRect(const VisualizerLayout& layout) { return labelRect(layout, kOlderLabel, false); }

QRectF VisualizerCanvas::nowLabelRect(const VisualizerLayout& layout) { return labelRect(layout, kNowLabel, true); }

void VisualizerCanvas::paint(QPainter& painter, QSizeF size, const Frame& frame, bool compact, bool showHistory,
                             KeptLayers* kept) {
    const VisualizerLayout layout = VisualizerLayout::make(size, compact, showHistory);
    const auto& flash = frame.snap.flash;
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
            kept->strip.paint(painter, layout, frame.snap.levelHistory, frame.accent, paintHistoryStrip);
        } else {
            paintHistoryStrip(painter, layout, frame.snap.levelHistory, frame.accent);
        }
    }
    painter.restore();
}

void VisualizerCanvas::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paint(painter, QSizeF(size()), frame_, compact_, showHistory_);
}

}  // namespace corvatune
