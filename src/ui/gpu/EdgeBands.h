#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <array>
#include <vector>

#include "ui/gpu/SurfaceProgram.h"

namespace corvatune {

/// Shapes bounded by curves that are functions of x, drawn on the GPU column by column: a band
/// filled between a top and a bottom edge, or a line stroked along one edge. The caller samples its
/// curves (the same functions its software drawing follows) at increasing x, at least every
/// logical pixel, and each sample carries the colour there, so a horizontal gradient comes with it.
/// Coverage is computed per device pixel from the edges' heights (and, for a stroke, the slope),
/// which is how the raster engine's anti-aliasing sees a shallow curve.
///
/// Threads: the thread that owns the current OpenGL context; needs OpenGL 2.1 / ES 2.0.
class EdgeBands {
public:
    EdgeBands();
    ~EdgeBands();
    EdgeBands(const EdgeBands&) = delete;
    EdgeBands& operator=(const EdgeBands&) = delete;

    /// The next sample of a band: at `x`, filled from `top` down to `bottom` in `color`. A band ends
    /// with `endShape`.
    void addBandSample(double x, double top, double bottom, const QColor& color);
    /// A band's colour as a vertical gradient: `top` at y = `from`, `bottom` at y = `to`.
    struct VerticalFade {
        QColor top;
        QColor bottom;
        double from = 0;
        double to = 0;
    };
    void addBandSample(double x, double top, double bottom, const VerticalFade& fade);
    /// The next sample of a stroke `lineWidth` wide centred on the edge at height `y` with `slope`.
    void addStrokeSample(double x, double y, double slope, double lineWidth, const QColor& color);
    void endShape();

    bool isEmpty() const { return vertices_.empty(); }
    void clear();
    void setOrigin(QPointF origin) { origin_ = origin; }

    /// Draws what was added, either added onto what lies under it (each channel saturating, as
    /// QPainter's Plus mode) or blended source over; or erases with it, thinning what lies under
    /// by its alpha times `eraseScale` (at most wholly). The context must be current.
    enum class Blend { add, over, erase };
    void draw(QSizeF size, double pixelRatio, Blend blend, double eraseScale = 1.0);
    void release();

private:
    struct Sample {
        float x, top, bottom, slope, halfWidth, stroke;
        std::array<float, 4> color, color1;  // premultiplied
        float fadeFrom, fadeTo;
    };
    struct Vertex {
        float x, y;
        float top, bottom, slope, halfWidth, stroke;
        std::array<float, 4> color, color1;
        float fadeFrom, fadeTo;
    };
    void addSample(Sample sample);

    std::vector<Vertex> vertices_;  // every ended shape, as one triangle strip
    std::vector<Sample> shape_;     // the samples of the shape being added, in the surface's pixels
    QPointF origin_;
    SurfaceProgram program_;
};

}  // namespace corvatune
