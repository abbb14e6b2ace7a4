#pragma once

#include <QImage>
#include <QString>
#include <array>

#include "music/LiveSnapshot.h"
#include "ui/theme/AnimatedValue.h"
#include "ui/theme/GlassCard.h"
#include "ui/theme/Theme.h"
#include "ui/views/PlayerTexts.h"
#include "ui/views/VisualizerCanvas.h"

namespace corvatune {

class AppModel;

/// The full player's large card: the live visualiser with its level history, darkened at the top
/// for the title block ("Live Mix", the key and scale, the instrument legend), the tempo at the
/// top right and, near the bottom, the hint of the moment (how to start, or why the mix rests).
///
/// The full view hands it one frame at a time with `setFrame`; the title follows the model's
/// change signals. Everything is drawn by `paint`, a pure function of the inputs; the shade and
/// the title, which change rarely, are cached per size and text. Main thread only.
class HeroCard : public GlassCard {
    Q_OBJECT
public:
    static constexpr double kRadius = 26.0;

    /// Everything one frame of the card shows.
    struct Inputs {
        LiveSnapshot snap;
        double time = 0;
        Theme::Accent accent;
        QString subtitle;
        QString tempo;
        std::array<LegendEntryStyle, LiveSnapshot::kInstrumentCount> legend{};
        HintOpacities hints;
        /// The live picture and the legend's dots are drawn by the GPU under the card: only the
        /// rest (what changes with the texts, the mute state and the hints) is painted here.
        bool pictureElsewhere = false;
    };

    explicit HeroCard(AppModel& model, QWidget* parent = nullptr);

    void setFrame(const LiveSnapshot& snap, double time, const Theme::Accent& accent);

    /// While on, the card paints no live picture and no legend dots (a GPU scene draws them under
    /// it) and repaints only when what it still paints changes.
    void setPictureOnGpu(bool onGpu);
    bool pictureOnGpu() const { return pictureOnGpu_; }
    /// The legend's dots as they show now: centre (card coordinates), radius and colour.
    struct LegendDot {
        QPointF centre;
        double radius = 0;
        QColor color;
    };
    std::array<LegendDot, LiveSnapshot::kInstrumentCount> legendDots() const;

    /// The inputs of the next paint (hint opacities as they stand at `now`).
    Inputs inputsAt(double now) const;

    /// Draws the card's content (not its glass) for `inputs` in a card of `size`. `titleCache`
    /// holds the shade and the title block between calls; pass an empty image to draw it afresh.
    static void paint(QPainter& painter, QSizeF size, const Inputs& inputs, QImage& titleCache,
                      VisualizerCanvas::KeptLayers* kept = nullptr);

    /// Where the legend entries start and the tempo number is drawn (for layout checks).
    static QPointF legendDotCentre(std::size_t instrumentIndex);
    static QRectF tempoRect(QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Hears the fleet the music comes from now, if any, and names it.
    void followFleet();
    void refreshTitle();
    void refreshHints(double now);
    bool hintsAnimating(double now) const;

    /// What the card paints over a GPU picture, to tell when it must repaint.
    struct Overlay {
        QString tempo;
        std::array<QRgb, LiveSnapshot::kInstrumentCount> labels{};
        HintOpacities hints;
        bool operator==(const Overlay& other) const {
            return tempo == other.tempo && labels == other.labels && hints.play == other.hints.play &&
                   hints.idle == other.hints.idle;
        }
    };
    Overlay overlayAt(double now) const;
    /// The legend's row across the card, with room for its anti-aliased edges.
    QRect legendRow() const;

    AppModel& model_;
    bool pictureOnGpu_ = false;
    Overlay paintedOverlay_;
    LiveSnapshot snap_;
    double time_ = 0;
    Theme::Accent accent_;
    QString subtitle_;
    bool hintsPlaying_ = false;
    bool hintsIdle_ = false;
    AnimatedValue playHint_;
    AnimatedValue idleHint_;
    QImage titleCache_;
    VisualizerCanvas::KeptLayers kept_;
};

}  // namespace corvatune
