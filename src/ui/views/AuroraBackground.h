#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

#include "ui/theme/Theme.h"

namespace corvatune {

/// The full player's window background: the theme's near-black, two large accent glows that
/// wander slowly (periods of about a minute) and brighten with the kick, and a shade that darkens
/// towards the bottom.
///
/// Everything in it is a soft gradient, so it is rendered at an eighth of the resolution and
/// scaled up: a full-window repaint then costs a small image's fill and one smooth blit.
/// Main thread for the widget; `Renderer` on any thread owning the painter.
class AuroraBackground : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        Theme::Accent accent;
        double time = 0;   ///< seconds
        double pulse = 0;  ///< the kick flash, 0…1
    };

    /// Draws the background; keeps one small scratch image between frames (rewritten every frame).
    class Renderer {
    public:
        void paint(QPainter& painter, QSizeF size, const Inputs& inputs);

    private:
        QImage scratch_;
    };

    /// The two glows' centres and opacities at the given inputs.
    struct Glow {
        QPointF centre;
        double opacity = 0;
    };
    static Glow firstGlow(QSizeF size, const Inputs& inputs);
    static Glow secondGlow(QSizeF size, const Inputs& inputs);
    static double glowRadius(QSizeF size);

    /// The same picture at full resolution (the reference the reduced rendering approximates).
    static void paintExact(QPainter& painter, QSizeF size, const Inputs& inputs);

    explicit AuroraBackground(QWidget* parent = nullptr);
    void setFrame(const Theme::Accent& accent, double time, double pulse);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Inputs inputs_;
    Renderer renderer_;
};

}  // namespace corvatune
