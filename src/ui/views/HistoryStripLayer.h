#pragma once

#include <QImage>
#include "music/LiveSnapshot.h"
#include "ui/theme/Theme.h"

class QPainter;

namespace corvatune {

struct VisualizerLayout;

/// The visualiser's level-history strip (bars, reflections, labels and the marker of the present)
/// kept as a transparent image. The history moves on about twenty times a second while the
/// picture repaints every display frame, so most frames copy the strip instead of filling a few
/// hundred rounded bars again. The image is drawn anew when the history, the size or the pixel
/// ratio differ from what it shows, or the accent by more than a couple of levels.
/// Main thread (owned by one view); `paint` on the thread that owns the painter.
class HistoryStripLayer {
public:
    using Draw = void (*)(QPainter& painter, const VisualizerLayout& layout, const LiveSnapshot::LevelHistory& history,
                          const Theme::Accent& accent);

    /// Draws the strip through the cached image, rendering it with `draw` when it is stale.
    void paint(QPainter& painter, const VisualizerLayout& layout, const LiveSnapshot::LevelHistory& history,
               const Theme::Accent& accent, Draw draw);
    /// How many times the image has been drawn.
    int renderCount() const { return renders_; }

private:
    QImage image_;
    LiveSnapshot::LevelHistory history_{};
    Theme::Accent accent_;
    QSizeF size_;
    int renders_ = 0;
};

}  // namespace corvatune
