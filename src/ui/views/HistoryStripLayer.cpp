#include "ui/views/HistoryStripLayer.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

#include "ui/views/VisualizerLayout.h"

namespace corvatune {
namespace {

// The bars show the accent at up to full strength: a step of two levels is left unseen, the
// load's nudges of a level or two a frame no longer draw the strip again.
constexpr int kVisibleAccentStep = 3;

// The strip's band of the canvas: from just above the tallest bar to the canvas bottom (the labels
// sit under the strip), across the whole width. Whole points, so the bars keep the pixel
// alignment they have when drawn straight onto the canvas.
QRect stripBand(const VisualizerLayout& layout) {
    const int top = static_cast<int>(std::floor(layout.historyRect().top())) - 2;
    return {0, top, static_cast<int>(std::ceil(layout.size.width())), static_cast<int>(std::ceil(layout.size.height())) - top};
}

}  // namespace

void HistoryStripLayer::paint(QPainter& painter, const VisualizerLayout& layout, const LiveSnapshot::LevelHistory& history,
                              const Theme::Accent& accent, Draw draw) {
    const QRect band = stripBand(layout);
    if (band.isEmpty()) return;
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (QSizeF(band.size()) * ratio).toSize();
    const bool current = !image_.isNull() && image_.size() == pixels && image_.devicePixelRatioF() == ratio &&
                         size_ == layout.size && history_ == history &&
                         Theme::accentsWithin(accent_, accent, kVisibleAccentStep);
    if (!current) {
        image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(ratio);
        image_.fill(Qt::transparent);
        QPainter layer(&image_);
        layer.setRenderHints(painter.renderHints());
        layer.translate(-band.topLeft());
        draw(layer, layout, history, accent);
        history_ = history;
        accent_ = accent;
        size_ = layout.size;
        ++renders_;
    }
    painter.drawImage(band.topLeft(), image_);
}

}  // namespace corvatune
