#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <cstdint>
#include <optional>
#include <span>

#include "ui/theme/GradientRamp.h"

class QPainter;

namespace corvatune {

/// Antialiased shapes written straight into the pixels of an ARGB32-premultiplied image, for the
/// large shapes a frame repeats where QPainter's general antialiased rasteriser is the cost (the
/// visualiser's ribbon: a band between two smooth edges added in Plus mode). A shape is outlined
/// with the same straight pieces the painter flattens its curves into, covers each pixel by the
/// exact share of its area inside that outline, and is blended with the raster engine's own integer
/// arithmetic, so the pixels match the painter's to within a level or two at a fraction of the cost.
/// Pure functions of their arguments and the pixels they blend onto; any thread owning the image.
namespace PixelShapes {

/// Where the shapes may write: an image's pixels, the device rectangle inside them that a
/// painter's clip leaves open, and how the painter maps its coordinates to device pixels.
struct PixelTarget {
    std::uint8_t* bits = nullptr;
    qsizetype bytesPerLine = 0;
    QRect clip;          ///< device pixels, inside the image
    double scale = 1;    ///< device = scale · logical + offset
    QPointF offset;

    QPointF toDevice(QPointF p) const { return p * scale + offset; }

    /// A target for drawing what `painter` would draw, when writing the pixels directly is
    /// exactly the same: the painter paints an unshared ARGB32-premultiplied image at full opacity,
    /// maps coordinates by a translation and a uniform positive scale only, and clips to nothing or
    /// to a single whole-pixel rectangle. Otherwise none (the caller paints with the painter).
    static std::optional<PixelTarget> of(QPainter& painter);
};

/// Adds (Plus mode, saturating) the region a painter fills for the closed outline made of a smooth
/// curve through `top` (drawn by `smooth()` from its first point), a straight side down to the last
/// point of `bottom`, a smooth curve back through `bottom` in reverse order and a straight side up
/// to the start. Coloured per column by `ramp`, from position 0 at x `rampStart` to 1 at `rampEnd`.
/// Logical coordinates. Both edges run over the same x, left to right: `top` and the reverse of
/// `bottom` hold the same x in increasing order, the top edge never below the bottom one.
/// Returns false, drawing nothing, when the edges are not like that or lie too far out of reach
/// (the caller paints instead).
bool plusFillBand(const PixelTarget& target, std::span<const QPointF> top, std::span<const QPointF> bottom,
                  const GradientRamp& ramp, double rampStart, double rampEnd);

}  // namespace PixelShapes
}  // namespace corvatune
