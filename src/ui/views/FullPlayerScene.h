#pragma once

#include <QImage>
#include <QRectF>
#include <array>

#include "music/LiveSnapshot.h"
#include "ui/gpu/GpuScene.h"
#include "ui/gpu/ImageLayer.h"
#include "ui/gpu/ShapeBatch.h"
#include "ui/views/AuroraBackground.h"
#include "ui/views/AuroraGpu.h"
#include "ui/views/HeroCard.h"
#include "ui/views/PictureTileGpu.h"
#include "ui/views/SequencerGridCanvas.h"
#include "ui/views/SequencerGridGpu.h"
#include "ui/views/SystemPanel.h"
#include "ui/views/SystemPanelGpu.h"
#include "ui/views/VisualizerCanvas.h"
#include "ui/views/VisualizerGpu.h"

namespace corvatune {

/// The full player's layers on the GPU, under its widgets: the aurora background, the cards'
/// shadows and glass (a picture laid again only when a card changes), the panels' moving parts
/// and the hero card's live picture with its legend dots. The full view hands it a frame at a time.
///
/// Threads: main thread only.
class FullPlayerScene final : public GpuScene {
public:
    using LegendDot = HeroCard::LegendDot;  ///< in the hero card's coordinates
    struct Frame {
        AuroraBackground::Inputs background;
        QImage cards;  ///< the cards' shadows and glass, the size of the view
        QRectF hero;   ///< the hero card, in the view's coordinates
        VisualizerCanvas::Frame picture;
        std::array<LegendDot, LiveSnapshot::kInstrumentCount> legend{};
        QRectF system;  ///< the system panel, in the view's coordinates
        SystemPanel::Inputs systemInputs;
        std::vector<FillShape> panelShapes;  ///< the player bar's bars, the sequencer's dots, the top bar's mark
        QRectF thumbnail;                    ///< the player bar's live thumbnail (its picture is `picture`)
        QRectF sequencerGrid;                ///< the step grid's own rectangle
        QRectF sequencerClip;                ///< what of the grid's canvas shows
        SequencerGridCanvas::Shown sequencer;
    };

    void setFrame(Frame frame) { frame_ = std::move(frame); }
    const Frame& frame() const { return frame_; }

    void paint(QSizeF size, double pixelRatio) override;
    /// The background is laid opaque over the whole surface first.
    bool coversSurface() const override { return true; }
    void releaseGpu() override;


private:
    Frame frame_;
    AuroraGpu background_;
    ShapeBatch shapes_;
    ImageLayer cards_;
    VisualizerGpu picture_;
    SystemPanelGpu system_;
    SequencerGridGpu sequencer_;
    PictureTileGpu thumbnail_;
};

}  // namespace corvatune
