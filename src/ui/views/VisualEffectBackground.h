#pragma once

#include <QColor>
#include <QWidget>

namespace corvatune {

/// A window material behind translucent content. Linux desktops offer no blurred window
/// material to applications, so each material is a translucent fill of similar darkness; it never
/// dims when the window loses focus. Main thread for the widget; `paint` on any thread owning the
/// painter.
class VisualEffectBackground : public QWidget {
    Q_OBJECT
public:
    enum class Material {
        hudWindow,  ///< the dark heads-up-display material of small floating panels
    };

    explicit VisualEffectBackground(Material material, QWidget* parent = nullptr);

    void setMaterial(Material material);
    Material material() const { return material_; }

    static QColor fill(Material material);
    static void paint(QPainter& painter, QSizeF size, Material material);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Material material_;
};

}  // namespace corvatune
