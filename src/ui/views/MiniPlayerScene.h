#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <array>
#include <vector>

#include "ui/gpu/GpuScene.h"
#include "ui/gpu/ImageLayer.h"
#include "ui/gpu/ShapeBatch.h"
#include "ui/theme/FillShape.h"
#include "ui/theme/Theme.h"
#include "ui/views/PictureTileGpu.h"
#include "ui/views/VisualizerCanvas.h"

namespace corvatune {

/// The mini player's layers on the GPU, under its widgets: the window's background with its
/// accent wash, the artwork tile's shadows and live picture, the level strip's bars and the play
/// button's glow. The mini view hands it a frame at a time.
///
/// Threads: main thread only.
class MiniPlayerScene final : public GpuScene {
public:
    /// A picture laid as it is, its top left in the view's coordinates.
    struct Image {
        QImage image;
        QPointF origin;
    };
    struct Frame {
        Theme::Accent accent = Theme::accent(0);  ///< of the background's wash
        std::array<Image, 2> tileShadows;         ///< the artwork tile's glow and drop
        QRectF tile;                              ///< where the tile's picture shows, in the view's coordinates
        VisualizerCanvas::Frame picture;
        std::vector<FillShape> shapes;  ///< the level strip's bars and the play button's glow, in the view's coordinates
    };

    void setFrame(Frame frame) { frame_ = std::move(frame); }
    const Frame& frame() const { return frame_; }

    void paint(QSizeF size, double pixelRatio) override;
    void releaseGpu() override;

    /// The background's shapes, for any surface that draws it (the same as its software drawing).
    static void addBackground(ShapeBatch& shapes, QSizeF size, const Theme::Accent& accent);

private:
    Frame frame_;
    ShapeBatch shapes_;
    std::array<ImageLayer, 2> shadows_;
    PictureTileGpu tile_;
};

}  // namespace corvatune
