#pragma once

#include <QImage>
#include <QPointF>
#include <array>

#include "ui/controls/PressableButton.h"
#include "ui/theme/FillShape.h"
#include "ui/theme/RoundedPicture.h"
#include "ui/views/VisualizerCanvas.h"

namespace corvatune {

/// The mini player's square live picture, 84 × 84 with rounded corners, a faint rim and two soft
/// shadows (an accent glow and a dark drop). While the pointer is over the mini player it darkens
/// and shows the expand symbol; clicking it switches to the full player.
///
/// The widget is the tile itself, so only the tile answers the pointer; the shadows reach
/// `kShadowMargin` beyond it, drawn in a halo beneath. They are rendered once per visible step
/// of the accent. Main thread only.
class MiniArtworkTile : public PressableButton {
    Q_OBJECT
public:
    static constexpr double kSide = 84;
    static constexpr double kCornerRadius = 12;
    static constexpr int kShadowMargin = 26;

    /// A soft shadow as an image, with its top left in the tile's coordinates.
    struct Shadow {
        QImage image;
        QPointF origin;
    };

    explicit MiniArtworkTile(std::function<void()> action, QWidget* parent = nullptr);

    void setFrame(const LiveSnapshot& snap, double time, const Theme::Accent& accent);
    /// 0 … 1: how far the hover look (shade and expand symbol) is shown.
    void setHoverAmount(double amount);
    double hoverAmount() const { return hoverAmount_; }
    const VisualizerCanvas::Frame& frame() const { return frame_; }

    /// While on, the tile paints neither its shadows nor its live picture, only what lies over
    /// the picture (the hover shade, the expand symbol, the rim): a GPU scene draws the rest under
    /// it, from `shadows`, `backdrop` and `pictureRect`.
    void setPictureOnGpu(bool onGpu);
    bool pictureOnGpu() const { return pictureOnGpu_; }
    /// The accent glow and the dark drop, in drawing order (rendered again after a visible step
    /// of the accent).
    std::array<const Shadow*, 2> shadows();
    /// Where the picture shows now, in the tile's coordinates: the tile, shrunk while pressed.
    QRectF pictureRect() const;

    /// The dark fill under the picture, for a tile of `size`.
    static FillShape backdrop(QSizeF size);
    /// Draws the tile (without shadows) in a `kSide` square at the painter's origin; `picture`
    /// keeps the images the picture is cut with.
    static void paintTile(QPainter& painter, const VisualizerCanvas::Frame& frame, double hoverAmount,
                          RoundedPicture& picture);
    /// What lies over a picture drawn elsewhere: the hover shade, the expand symbol and the rim.
    static void paintOverPicture(QPainter& painter, double hoverAmount);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintHalo(QPainter& painter) override;

private:
    void renderShadows();
    static void paintSymbolAndRim(QPainter& painter, double hoverAmount);

    VisualizerCanvas::Frame frame_;
    double hoverAmount_ = 0;
    bool pictureOnGpu_ = false;
    QColor shadowAccent_;
    RoundedPicture picture_;
    Shadow glow_;
    Shadow drop_;
};

}  // namespace corvatune
