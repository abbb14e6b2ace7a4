/*
 * Draws a shape description with QPainter: shadows and ellipses return early and use only the
 * first colour, while rounded rectangles go on to a flat or gradient fill.
 */
#include "ui/theme/FillShape.h"

#include <QLinearGradient>
#include <QPainter>

#include "ui/theme/Shapes.h"
#include "ui/theme/SoftShadow.h"

namespace corvatune {

void FillShape::paint(QPainter& painter) const {
    if (form == Form::circleShadow) return paintCircleShadow(painter, rect.center(), rect.width() / 2, first, blur);
    if (form == Form::ellipse) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(first);
        painter.drawEllipse(rect.center(), rect.width() / 2, rect.height() / 2);
        return;
    }
    if (axis == Axis::none) return painter.fillPath(roundedRect(rect, radius), first);
    // The coordinate across the axis is the same at both ends, so its value has no effect.
    QLinearGradient gradient =
        axis == Axis::horizontal ? QLinearGradient(from, 0, to, 0) : QLinearGradient(0, from, 0, to);
    gradient.setColorAt(0.0, first);
    gradient.setColorAt(1.0, second);
    painter.fillPath(roundedRect(rect, radius), gradient);
}

}  // namespace corvatune
