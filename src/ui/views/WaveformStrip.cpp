/*
 * Keeps the latest level history and accent, and shows them as bars either through the widget's
 * own painting or through shapes handed to another renderer. `setFrame` stores the data, and both
 * routes take their geometry from `bars`, so they agree on placement. `setDrawnElsewhere` switches
 * the widget's painting off without stopping the updates.
 */
#include "ui/views/WaveformStrip.h"

#include <QPainter>
#include <algorithm>

namespace corvatune {

WaveformStrip::WaveformStrip(double barWidth, double gap, QWidget* parent)
    : QWidget(parent), accent_(Theme::accent(0)), barWidth_(barWidth), gap_(gap) {
    setAttribute(Qt::WA_NoSystemBackground);
}

void WaveformStrip::setFrame(std::span<const float> history, const Theme::Accent& accent) {
    // The four-iterator comparison treats histories of different lengths as unequal instead of
    // reading past the shorter one.
    const bool same = accent.a == accent_.a && accent.b == accent_.b &&
                      std::equal(history.begin(), history.end(), history_.begin(), history_.end());
    if (same) return;  // a paused history needs no repaint
    history_.assign(history.begin(), history.end());
    accent_ = accent;
    // The new values are stored even when no repaint follows, because `forEachShape` reads them.
    if (!drawnElsewhere_) update();
}

void WaveformStrip::setDrawnElsewhere(bool elsewhere) {
    if (elsewhere == drawnElsewhere_) return;
    drawnElsewhere_ = elsewhere;
    // Frees the pixels while they are not needed; the next own paint finds a size mismatch and
    // allocates again. The repaint then removes or restores the bars.
    picture_ = QImage();
    update();
}

void WaveformStrip::forEachShape(const FillShapeSink& shape) const {
    forEachShape(QSizeF(size()), history_, accent_, barWidth_, gap_, shape);
}

void WaveformStrip::forEachShape(QSizeF size, std::span<const float> history, const Theme::Accent& accent,
                                 double barWidth, double gap, const FillShapeSink& shape) {
    bars(size, barWidth, gap).forEachShape(history, accent, [&](const QRectF& rect, double radius, const QColor& color) {
        shape(FillShape::solid(rect, radius, color));
    });
}

LevelBars WaveformStrip::bars(QSizeF size, double barWidth, double gap) {
    LevelBars bars;
    bars.left = 0;
    bars.barWidth = barWidth;
    bars.gap = gap;
    bars.count = LevelBars::countFor(size.width(), barWidth, gap);
    // Baseline and greatest height are equal, so a full bar reaches the top edge: both are 25.6
    // for a strip 40 high.
    bars.baseline = 0.64 * size.height();
    bars.maxHeight = 0.64 * size.height();
    bars.bottomLimit = size.height();
    return bars;
}

void WaveformStrip::paint(QPainter& painter, QSizeF size, std::span<const float> history, const Theme::Accent& accent,
                          double barWidth, double gap) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    bars(size, barWidth, gap).paint(painter, history, accent);
    painter.restore();
}

void WaveformStrip::paintEvent(QPaintEvent* /*event*/) {
    // The bars change with every new level; an image takes them as direct pixel writes, which
    // cost a fraction of the painter's path fills, and the widget then takes one blend.
    if (drawnElsewhere_) return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels.isEmpty()) return;
    if (picture_.size() != pixels) picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set on every paint, since a new image starts at ratio 1. The bars can then be drawn in
    // logical coordinates.
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is drawn to the widget.
        QPainter bars(&picture_);
        paint(bars, QSizeF(size()), history_, accent_, barWidth_, gap_);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), picture_);
}

}  // namespace corvatune
