#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QGradientStops>
#include <QSizeF>
#include <array>
#include <vector>

#include "ui/gpu/SurfaceProgram.h"
#include "ui/theme/FillShape.h"

namespace corvatune {

/// The simple shapes the moving layers are made of, drawn on the GPU in one call per batch: filled
/// rounded rectangles (circles and capsules among them), rings, radial glows and vertical shades,
/// each anti-aliased by its own distance field. A layer adds the shapes of a frame with the same
/// geometry its software drawing uses, then `draw` lays them over what is there, in order.
///
/// Colours are blended as Qt's raster engine blends them: source over, premultiplied, gradients
/// interpolated between premultiplied colours. Positions are in logical pixels of the surface.
///
/// Threads: the thread that owns the current OpenGL context (the main thread); `add*` anywhere
/// before `draw`. Needs only OpenGL 2.1 / OpenGL ES 2.0.
class ShapeBatch {
public:
    ShapeBatch();
    ~ShapeBatch();
    ShapeBatch(const ShapeBatch&) = delete;
    ShapeBatch& operator=(const ShapeBatch&) = delete;

    void clear() { vertices_.clear(); }
    /// Frees the GPU program; the context that made it must be current.
    void release();
    /// Where the shapes added from now on have their origin, in the surface's logical pixels
    /// (a panel adds its shapes in its own coordinates).
    void setOrigin(QPointF origin) { origin_ = origin; }
    bool isEmpty() const { return vertices_.empty(); }

    /// A filled rectangle with corners of `radius` (half the shorter side makes a capsule).
    void addRoundedRect(const QRectF& rect, double radius, const QColor& color);
    void addCircle(QPointF centre, double radius, const QColor& color);
    /// A circle's outline: a stroke of `lineWidth` centred on the circle of `radius`.
    void addRing(QPointF centre, double radius, double lineWidth, const QColor& color);
    /// A rounded rectangle's outline: a stroke of `lineWidth` centred on its edge.
    void addOutline(const QRectF& rect, double radius, double lineWidth, const QColor& color);
    /// A shape described for every renderer (an ellipse or a shadow's circle must be a circle here).
    void add(const FillShape& shape);
    /// `rect` with corners of `radius` filled with `color` and blurred by a Gaussian of standard
    /// deviation `sigma`: a soft glow.
    void addBlurredRect(const QRectF& rect, double radius, double sigma, const QColor& color);
    /// A radial gradient from `inner` at `centre` to `outer` at `radius` and beyond, filling `area`
    /// (clipped to the circle of `clipRadius` about the centre when it is positive).
    void addRadialGradient(const QRectF& area, QPointF centre, double radius, const QColor& inner, const QColor& outer,
                           double clipRadius = 0);
    /// `area` filled by a vertical gradient from `top` at y = `from` to `bottom` at y = `to`.
    void addVerticalGradient(const QRectF& area, double from, double to, const QColor& top, const QColor& bottom);

    /// `area` filled by a linear gradient from `start` to `end` through `stops` (positions 0 … 1,
    /// in order), padded beyond both ends as QPainter's linear gradients are.
    void addLinearGradient(const QRectF& area, QPointF start, QPointF end, const QGradientStops& stops);

    /// Draws every shape added since the last `clear`, onto a surface of `size` logical pixels at
    /// `pixelRatio` device pixels each. The context must be current; its blend state is left on.
    void draw(QSizeF size, double pixelRatio);

private:
    struct Vertex {
        float x, y;          // logical pixels
        float localX, localY;  // from the shape's centre
        float halfWidth, halfHeight, radius, stroke;
        float kind;
        float r0, g0, b0, a0;  // premultiplied
        float r1, g1, b1, a1;
        float from, to;  // gradient extent (radial: radius, clip; vertical: y from, y to)
    };
    enum class Kind { roundedRect, outline, radial, vertical, verticalFill, horizontalFill, blurred, circleShadow, linear };

    void addQuad(const QRectF& area, QPointF centre, const Vertex& shape);
    void addQuad(const std::array<QPointF, 4>& quad, QPointF centre, const Vertex& shape);
    void addCircleShadow(const FillShape& shadow);
    static Vertex roundedBox(const QRectF& rect, double radius, Kind kind, const QColor& color);

    std::vector<Vertex> vertices_;
    QPointF origin_;
    SurfaceProgram program_;      // the plain kinds
    SurfaceProgram softProgram_;  // the blurred ones
};

}  // namespace corvatune
