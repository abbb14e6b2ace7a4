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
/// scaled up into a window-sized picture that is kept: a repaint of any part of the window is then
/// one plain copy. The picture is rendered again only when it would look different: the glows
/// drift a few pixels a second across gradients that change one level every dozen pixels, so time
/// moves the picture in half-second steps and the kick's pulse in quarters, and the accent only
/// once a channel has moved by a few levels (the glows show it at under a third of its strength).
/// Main thread for the widget; `Renderer` on any thread owning the painter.
class AuroraBackground : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        Theme::Accent accent;
        double time = 0;   ///< seconds
        double pulse = 0;  ///< the kick flash, 0…1
    };

    /// The inputs as the picture shows them: time in half-second steps, the pulse in quarters.
    static Inputs settled(const Inputs& inputs);
    /// Whether the two inputs draw the same picture to the eye: the same settled time and pulse,
    /// accents within a few levels. Not transitive: compare with the inputs of the picture shown.
    static bool samePicture(const Inputs& a, const Inputs& b);

    /// Draws the background from a kept picture, rendered again only when the settled inputs or
    /// the size change.
    class Renderer {
    public:
        void paint(QPainter& painter, QSizeF size, const Inputs& inputs);
        /// Whether the kept picture already shows `inputs` (false before the first paint).
        bool shows(const Inputs& inputs) const;
        /// How many times the picture has been rendered (a repaint that only copies adds nothing).
        int renderCount() const { return renders_; }

    private:
        void render(QSizeF size, double pixelRatio, const Inputs& inputs);

        QImage scratch_;  // the reduced rendering
        QImage picture_;  // scaled up to the window
        Inputs pictured_;
        int renders_ = 0;
    };

    /// The two glows' centres and opacities at the given inputs.
    struct Glow {
        QPointF centre;
        double opacity = 0;
    };
    static Glow firstGlow(QSizeF size, const Inputs& inputs);
    static Glow secondGlow(QSizeF size, const Inputs& inputs);
    static double glowRadius(QSizeF size);
    /// How dark the shade is at the bottom (black at this opacity), from nothing at the top.
    static constexpr double kShadeOpacity = 0.35;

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
