#pragma once

#include <QLineF>
#include <QWidget>

#include "music/LiveSnapshot.h"
#include "ui/theme/ReducedLayer.h"
#include "ui/theme/Theme.h"
#include "ui/views/HistoryStripLayer.h"
#include "ui/views/VisualizerLayout.h"

namespace corvatune {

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

    /// What a view that repaints every frame keeps between frames: the history strip (it changes
    /// less often than the picture repaints; the same pixels either way), and the orb's glow and
    /// core, a soft layer drawn at a reduced resolution and scaled up. (The ribbon's fills stay at
    /// full resolution: their edges are hard, and any reduction blurs them by tens of levels.)
    struct KeptLayers {
        HistoryStripLayer strip;
        ReducedLayer orb;
        ReducedLayer::Reduction orbReduction{2, 2};  ///< device pixels per pixel of the orb's image
    };

    /// Without `kept`, everything is drawn at full resolution (the exact picture).
    static void paint(QPainter& painter, QSizeF size, const Frame& frame, bool compact, bool showHistory,
                      KeptLayers* kept = nullptr);

    /// Only what does not move with the music: the history strip's labels (when shown).
    static void paintStill(QPainter& painter, QSizeF size, bool compact, bool showHistory);

    /// The orb: a glow of the first accent colour around a core that fades from the second, both
    /// radial gradients, swelling and brightening with the kick (and the glow with the bass).
    struct OrbLook {
        QPointF centre;
        double glowRadius = 0;
        double coreRadius = 0;
        QColor glowInner, glowOuter, coreInner, coreOuter;
    };
    static OrbLook orbLook(const VisualizerLayout& layout, double kick, double bass, const Theme::Accent& accent);
    /// The line marking the present at the history strip's right end, a 1-wide round-capped stroke.
    static QLineF presentMarker(const VisualizerLayout& layout);
    static QColor presentMarkerColor();

    /// The orb's glow and core for a kick and bass flash (a soft layer).
    static void paintOrb(QPainter& painter, const VisualizerLayout& layout, double kick, double bass,
                         const Theme::Accent& accent);
    /// Where the orb can draw for a kick flash.
    static QRectF orbArea(const VisualizerLayout& layout, double kick);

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
