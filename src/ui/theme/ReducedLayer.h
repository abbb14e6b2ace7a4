#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <functional>

namespace corvatune {

/// A soft part of a picture (glows, gradient discs, translucent fills) drawn at a fraction of the
/// target's resolution and laid onto the target smoothly scaled up. Soft content loses nothing
/// visible this way and costs a fraction of the pixels; crisp content (strokes, text, thin bars)
/// must not go through it.
///
/// The reduced image covers whole blocks of device pixels of the target,
/// so its pixels sit on the target's grid and the scaled result is centred on the exact drawing.
/// One object keeps its image between frames (reallocated only when the area's size changes).
/// Single thread: the one that owns the painters.
class ReducedLayer {
public:
    using Draw = std::function<void(QPainter& painter)>;

    /// How many target device pixels one pixel of the image covers, across and down.
    struct Reduction {
        int across = 2;
        int down = 2;
    };

    /// Draws `draw` (in the target's logical coordinates) into a fresh transparent image covering
    /// `area` at `reduction` of `pixelRatio`; nothing is drawn for an empty area.
    void render(const QRectF& area, double pixelRatio, Reduction reduction, const Draw& draw);

    /// Lays the image onto `target` with `mode` (source-over, or plus for additive layers).
    void layOnto(QPainter& target, QPainter::CompositionMode mode) const;

    /// The target's logical area the image covers (the asked area grown to whole blocks).
    QRectF area() const { return area_; }
    const QImage& image() const { return image_; }

private:
    QImage image_;
    QRectF area_;
};

}  // namespace corvatune
