#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <functional>

class QPainter;

namespace corvatune {

/// One filled shape of a moving part, as every renderer draws it: a rounded rectangle (capsules
/// among them) or an ellipse, filled with one colour or with a linear gradient along x or y, or a
/// circle's soft shadow (see paintCircleShadow). A
/// part describes its shapes once; QPainter and the GPU's shape batch each draw the description.
/// A plain value; any thread.
struct FillShape {
    enum class Form { roundedRect, ellipse, circleShadow };
    enum class Axis { none, horizontal, vertical };

    Form form = Form::roundedRect;
    QRectF rect;
    double radius = 0;  ///< the corners' (clamped to half the shorter side); unused by an ellipse
    QColor first;       ///< the fill, or the gradient's colour at `from`
    QColor second;      ///< the gradient's colour at `to` (padded beyond both ends)
    Axis axis = Axis::none;
    double from = 0;  ///< x or y where the gradient starts, in the shape's coordinates
    double to = 0;
    double blur = 0;  ///< a shadow's blur radius

    static FillShape solid(const QRectF& rect, double radius, const QColor& color) {
        return {Form::roundedRect, rect, radius, color, color};
    }
    static FillShape capsule(const QRectF& rect, const QColor& color) {
        return solid(rect, std::min(rect.width(), rect.height()) / 2.0, color);
    }
    static FillShape circle(QPointF centre, double radius, const QColor& color) {
        return {Form::ellipse, QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)), radius, color,
                color};
    }
    static FillShape circleShadow(QPointF centre, double radius, const QColor& color, double blurRadius) {
        FillShape shadow = circle(centre, radius, color);
        shadow.form = Form::circleShadow;
        shadow.blur = blurRadius;
        return shadow;
    }
    static FillShape gradient(const QRectF& rect, double radius, Axis axis, double from, double to, const QColor& first,
                              const QColor& second) {
        return {Form::roundedRect, rect, radius, first, second, axis, from, to};
    }

    /// The same shape moved by `offset` (into a parent's coordinates).
    FillShape translated(QPointF offset) const {
        FillShape moved = *this;
        moved.rect.translate(offset);
        const double along = axis == Axis::horizontal ? offset.x() : offset.y();
        moved.from += along;
        moved.to += along;
        return moved;
    }

    /// Fills the shape with `painter` in its current coordinates (its pen is left off and, for an
    /// ellipse, its brush set to the colour).
    void paint(QPainter& painter) const;
};

/// Receives a part's shapes in drawing order.
using FillShapeSink = std::function<void(const FillShape&)>;

}  // namespace corvatune
