#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <vector>

#include "ui/views/AuroraBackground.h"

class QPainter;
class QWidget;

namespace corvatune {

/// The picture behind a window's glass cards: the aurora background with every card's shadow and
/// glass fill laid on it, kept whole and composed again only when one of them would look different
/// (the background's visible change, a card moved, resized, hidden or retinted).
///
/// Most frames repaint only a card's content; without this the background, the shadows and the
/// glass would be blended again under every such repaint. With it, whatever lies under a
/// repainted region is one plain copy. The cards must leave their glass fill to their parent
/// (GlassCard::setGlassPaintedByParent).
///
/// Main thread only (it paints widgets' looks).
class CardBackdrop {
public:
    /// Paints the part of the backdrop of `host` (a widget whose direct children include the
    /// cards) that the painter's clip exposes, composing it first if anything it shows changed.
    void paint(QPainter& painter, const QWidget& host, const AuroraBackground::Inputs& background);

    /// The whole backdrop of `host` at `pixelRatio`, composed first if anything it shows changed:
    /// for cards that start their frames from what lies under them.
    const QImage& picture(const QWidget& host, const AuroraBackground::Inputs& background, double pixelRatio);

    /// Just the cards' shadows and glass of `host` at `pixelRatio`, transparent elsewhere, laid
    /// again first if a card changed: for a renderer that draws the background itself.
    const QImage& cards(const QWidget& host, double pixelRatio);

    /// Whether the kept backdrop already shows the background `background` (false before the
    /// first paint). Cards changing their looks repaint their parent themselves.
    bool shows(const AuroraBackground::Inputs& background) const;

    /// How many times the backdrop has been composed (a measure for tests and benchmarks).
    int compositions() const { return compositions_; }

private:
    struct CardLook {
        QRect geometry;
        double radius = 0;
        QRgb tint = 0;
        bool operator==(const CardLook&) const = default;
        // The shadow depends on the shape alone; a new tint only changes the glass.
        bool sameShape(const CardLook& other) const { return geometry == other.geometry && radius == other.radius; }
    };
    static std::vector<CardLook> looksOf(const QWidget& host);
    static bool sameShapes(const std::vector<CardLook>& a, const std::vector<CardLook>& b);
    // Lays the cards again first when `cards`, their looks now, differ from those laid.
    void compose(const QWidget& host, QSize pixels, double pixelRatio, const AuroraBackground::Inputs& background,
                 std::vector<CardLook> cards);
    void updateCards(const QWidget& host, QSize pixels, double pixelRatio, std::vector<CardLook> cards);
    void layCards(const QWidget& host, QSize pixels, double pixelRatio, bool shapesChanged);

    AuroraBackground::Renderer aurora_;
    QImage picture_;
    // The cards' shadows and glass on their own: they change far less often than the background
    // (a kick's pulse recomposes it), which then takes them in one blend instead of eight.
    QImage cards_;
    // The cards' shadows alone, the costly part of `cards_`: a retinted card lays its glass on them
    // again without blurring or blending any shadow anew.
    QImage shadows_;
    std::vector<CardLook> laidCards_;  // the cards' looks in `cards_`, and so in the picture
    AuroraBackground::Inputs composedBackground_;
    int compositions_ = 0;
};

}  // namespace corvatune
