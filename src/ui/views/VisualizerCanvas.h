#pragma once

#include <QWidget>

#include "music/LiveSnapshot.h"
#include "ui/theme/Theme.h"
#include "ui/views/VisualizerLayout.h"

namespace corvatune {

class HistoryStripLayer;

/// The main live picture: a glowing orb that swells with the kick, ripple rings for kick and
/// snare, a mirrored spectrum ribbon of three additive layers, sparkles that flare with the hats
/// and, in the full form, an 8-second level-history strip. The full player shows it in the hero
/// card; the mini player shows the compact form in its artwork tile.
///
/// Stateless: every frame is drawn from the frame's snapshot, time and accent alone. `paint` is
/// that drawing as a pure function, callable without a widget. Main thread for the widget;
/// `paint` on any thread that owns the painter.
class VisualizerCanvas : public QWidget {
    Q_OBJECT
public:
    struct Frame {
        LiveSnapshot snap;
        double time = 0;  ///< seconds, the frame clock's phase
        Theme::Accent accent;
    };

    VisualizerCanvas(bool compact, bool showHistory, QWidget* parent = nullptr);

    /// Takes the frame to draw and schedules a repaint.
    void setFrame(const LiveSnapshot& snap, double time, const Theme::Accent& accent);

    /// `strip`, when given, keeps the history strip between frames (it changes less often than
    /// the picture repaints); the pixels are the same either way.
    static void paint(QPainter& painter, QSizeF size, const Frame& frame, bool compact, bool showHistory,
                      HistoryStripLayer* strip = nullptr);

    /// The strip's two labels, placed as drawn (for layout checks).
    static QRectF olderLabelRect(const VisualizerLayout& layout);
    static QRectF nowLabelRect(const VisualizerLayout& layout);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Frame frame_;
    bool compact_;
    bool showHistory_;
};

}  // namespace corvatune
