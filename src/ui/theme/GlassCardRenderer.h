#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSize>

class QPainter;

namespace corvatune {

/// Draws the glass treatment of a panel: a shadow beneath, a translucent layered fill behind the
/// content and a thin gradient border in front of it. Each part is rendered once per card size
/// (and device pixel ratio) and then only blitted, so a card costs a few image copies per frame.
/// Main thread only (owned by one card).
class GlassCardRenderer {
public:
    GlassCardRenderer(double radius, const QColor& tint);

    void setStyle(double radius, const QColor& tint);
    double radius() const { return radius_; }
    QColor tint() const { return tint_; }

    /// Black at 0.35, blur radius 22, 10 points down; reaches beyond `card` by `shadowReach()`.
    void paintShadow(QPainter& painter, const QRectF& card);
    /// Black 0.28, then a white 0.075 → 0.025 vertical gradient, then the tint at 0.05.
    void paintBackground(QPainter& painter, const QRectF& card);
    /// A 0.75-point border inside the edge, white 0.16 → 0.04 → 0.06 from top to bottom.
    void paintBorder(QPainter& painter, const QRectF& card);

    static constexpr double kShadowBlur = 22.0;
    static constexpr double kShadowOffsetY = 10.0;
    static constexpr double kBorderWidth = 0.75;
    static double shadowReach();

private:
    struct Cached {
        QPixmap pixmap;
        QSize size;
        double devicePixelRatio = 0.0;
        QPointF origin;  // top-left of the pixmap relative to the card's top-left
    };

    bool isCurrent(const Cached& cached, const QRectF& card, double devicePixelRatio) const;
    void renderShadow(const QRectF& card, double devicePixelRatio);
    void renderBackground(const QRectF& card, double devicePixelRatio);
    void renderBorder(const QRectF& card, double devicePixelRatio);

    double radius_;
    QColor tint_;
    Cached shadow_;
    Cached background_;
    Cached border_;
};

}  // namespace corvatune
