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
/// laid on the target in one blend. The result matches the clipped painting to within a level.
///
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
