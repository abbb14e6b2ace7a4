/*
 * Shows a coloured circle on its parent button while a colour is set, and hides itself otherwise.
 */
#include "ui/views/StatusDot.h"

#include <QPainter>

namespace corvatune {

StatusDot::StatusDot(QWidget* button) : QWidget(button) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The corner is worked out once, from the button's width at this moment, so the button needs
    // its final size first.
    setGeometry(button->width() - kInset - kDiameter, kInset, kDiameter, kDiameter);
    hide();
}

void StatusDot::setColor(std::optional<QColor> color) {
    if (color == color_) return;
    color_ = color;
    setVisible(color_.has_value());
    update();
}

void StatusDot::paintEvent(QPaintEvent* /*event*/) {
    if (!color_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(*color_);
    painter.drawEllipse(QRectF(rect()));
}

}  // namespace corvatune
