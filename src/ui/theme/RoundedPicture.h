#pragma once

#include <QImage>
#include <QRectF>
#include <functional>

class QPainter;

namespace corvatune {

/// A picture shown inside a rounded rectangle, such as the small live artwork tiles.
///
/// Clipping a painter to a rounded path sends every fill of the picture through a per-row mask
/// and keeps its shapes off the fast direct-to-pixel paths. Instead the picture is painted
/// unclipped into a kept image, cut to the rounded shape by one multiply with a kept mask, and
/// laid on the target in one blend. Inside the shape the result is the clipped painting's; along
/// the rounded edge it differs slightly, as the cut covers the finished picture once where a clip
/// covers each of its layers in turn.
///
/// The picture is painted on a thread of the renderer's pool while the caller waits, so it may use
/// what the caller owns but nothing another thread touches.
/// Threads: whichever thread owns the target painter; one instance per thread.
class RoundedPicture {
public:
    /// Paints `picture` (in coordinates whose origin is the rectangle's top left) inside `rect`
    /// with corners of `radius`, onto `target` in its current coordinates.
    void paint(QPainter& target, const QRectF& rect, double radius, const std::function<void(QPainter&)>& picture);

private:
    void prepareMask(QSize pixels, double pixelRatio, QSizeF size, double radius);

    QImage picture_;
    QImage mask_;
    QSizeF maskSize_;
    double maskRadius_ = -1;
};

}  // namespace corvatune
