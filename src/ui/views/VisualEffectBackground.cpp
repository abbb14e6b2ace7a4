/*
 * Fills a widget with the translucent colour of its material, through static functions that other
 * painting code can use without a widget.
 */
#include "ui/views/VisualEffectBackground.h"

#include <QPainter>

namespace corvatune {

VisualEffectBackground::VisualEffectBackground(Material material, QWidget* parent)
    : QWidget(parent), material_(material) {
    // Qt then paints no background of its own first, so the translucent fill blends with what lies
    // behind.
    setAttribute(Qt::WA_NoSystemBackground);
}

void VisualEffectBackground::setMaterial(Material material) {
    if (material == material_) return;
    material_ = material;
    update();
}

QColor VisualEffectBackground::fill(Material material) {
    switch (material) {
        case Material::hudWindow:
            return {22, 22, 26, 224};  // a deep grey at about 88 %: dark, with a hint of what lies behind
    }
    // Reached by a value outside the enumeration, so that every path returns a colour.
    return {22, 22, 26, 224};
}

void VisualEffectBackground::paint(QPainter& painter, QSizeF size, Material material) {
    painter.fillRect(QRectF(QPointF(0, 0), size), fill(material));
}

void VisualEffectBackground::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paint(painter, QSizeF(size()), material_);
}

}  // namespace corvatune
