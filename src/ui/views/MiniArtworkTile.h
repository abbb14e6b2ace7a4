#pragma once

#include <QImage>
#include <QPointF>

#include "ui/controls/PressableButton.h"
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

    explicit MiniArtworkTile(std::function<void()> action, QWidget* parent = nullptr);

    void setFrame(const LiveSnapshot& snap, double time, const Theme::Accent& accent);
    /// 0 … 1: how far the hover look (shade and expand symbol) is shown.
    void setHoverAmount(double amount);
    double hoverAmount() const { return hoverAmount_; }

    /// Draws the tile (without shadows) in a `kSide` square at the painter's origin.
    /// The tile itself at the painter's origin; `picture` keeps the images the picture is cut with.
    static void paintTile(QPainter& painter, const VisualizerCanvas::Frame& frame, double hoverAmount,
                          RoundedPicture& picture);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintHalo(QPainter& painter) override;

private:
    struct Shadow {
        QImage image;
        QPointF origin;
    };
    void renderShadows();

    VisualizerCanvas::Frame frame_;
    double hoverAmount_ = 0;
    QColor shadowAccent_;
    RoundedPicture picture_;
    Shadow glow_;
    Shadow drop_;
};

}  // namespace corvatune
