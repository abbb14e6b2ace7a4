#pragma once

#include <QColor>
#include <QRectF>

#include "ui/theme/PixelShapes.h"

namespace corvatune::PixelShapes {

/// Fills (source-over) what a painter fills for `fillPath(roundedRect(rect, radius), color)`
/// straight into the target's pixels: rows of bars are hundreds of such small fills a frame, each
/// costing the painter's general rasteriser far more than its few pixels. The corners are the
/// painter's own chords of its quarter-circle curves; every pixel is covered by its share of that
/// outline's area, exact along the straight sides and summed over sixteen slices of the pixel's
/// width across the corners. Logical coordinates; the radius is clamped to half the shorter side,
/// as roundedRect does. Returns false, drawing nothing, for a radius at which the painter's own
/// chords hang on a rounding of where the shape lies (a corner whose halves are exactly one pixel
/// across): the caller paints that one. Pure; any thread owning the image.
bool fillRoundedRect(const PixelTarget& target, const QRectF& rect, double radius, const QColor& color);

}  // namespace corvatune::PixelShapes
