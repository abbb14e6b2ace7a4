#pragma once

#include <QWidget>

#include "ui/theme/FillShape.h"
#include "ui/theme/RoundedPicture.h"
#include "ui/views/VisualizerCanvas.h"

namespace corvatune {

/// The player bar's small live copy of the visualiser: the compact picture on a dark tile with
/// rounded corners and a faint rim. A GPU layer under it may draw the tile and the picture
/// (`setPictureElsewhere`): the widget then paints only the rim, once. Main thread only.
class NowPlayingThumbnail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 50;
    static constexpr double kCornerRadius = 12.0;

    explicit NowPlayingThumbnail(QWidget* parent = nullptr);

    void setFrame(const LiveSnapshot& snap, double time, const Theme::Accent& accent);
    void setPictureElsewhere(bool elsewhere);

    /// The dark tile the picture lies on.
    static FillShape backdrop(QSizeF size);

    /// The tile as drawn into `size` from `frame` (pure drawing, no widget needed).
    /// `picture` keeps the images the picture is cut to the tile's rounded shape with.
    static void paint(QPainter& painter, QSizeF size, const VisualizerCanvas::Frame& frame, RoundedPicture& picture);
    /// The faint rim over the picture.
    static void paintRim(QPainter& painter, QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VisualizerCanvas::Frame frame_;
    RoundedPicture picture_;
    bool pictureElsewhere_ = false;
};

}  // namespace corvatune
