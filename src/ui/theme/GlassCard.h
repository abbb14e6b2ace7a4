#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>

#include "ui/theme/GlassCardRenderer.h"

namespace corvatune {

/// A panel with the glass treatment: its whole rectangle is the card; child widgets are the
/// content, drawn between the card's fill and its border. The card does not clip its content.
///
/// A widget cannot draw outside itself, so the card's shadow is painted by the parent: a parent
/// that holds cards calls `GlassCard::paintShadows(painter, this)` in its paintEvent after its own
/// background. Main thread only.
class GlassCard : public QWidget {
    Q_OBJECT
public:
    explicit GlassCard(double radius, const QColor& tint = Qt::white, QWidget* parent = nullptr);

    void setStyle(double radius, const QColor& tint);
    double radius() const { return renderer_.radius(); }
    QColor tint() const { return renderer_.tint(); }

    /// Paints the shadows of the direct child cards of `parent` not hidden in the parent's coordinates.
    static void paintShadows(QPainter& painter, const QWidget* parent);
    /// Paints the glass fills of the direct child cards of `parent` that leave it to their parent.
    static void paintGlass(QPainter& painter, const QWidget* parent);

    /// With `byParent`, the card no longer paints its glass fill: its parent lays it under the card
    /// (with paintGlass) as part of a picture it keeps, so that repainting the card's content does
    /// not blend the fill again. The border stays the card's own, in front of the content.
    void setGlassPaintedByParent(bool byParent);

    /// The parent's kept picture of everything under its cards (in the parent's coordinates and
    /// device pixels), composed up to date when called. Main thread.
    using BackdropSource = std::function<const QImage&()>;
    /// With a source, the card becomes opaque: paintContentOnPool starts each frame from the part
    /// of the backdrop under the card and lays the result down by a plain copy, so neither the
    /// parent beneath nor a blend of the content is needed. Implies the glass painted by the parent.
    void setBackdropSource(BackdropSource source);
    void paintShadow(QPainter& painter, const QRectF& cardInPainterCoordinates);

protected:
    void paintEvent(QPaintEvent* event) override;
    /// Paints the card's content with `paint` on a thread of the renderer's pool (see PoolPainter)
    /// and lays it on the card: over the backdrop when there is a source, else over the glass.
    /// `paint` may use what the card owns, nothing another thread touches. Main thread.
    /// With a backdrop, only `dirty` (logical, the card's coordinates; empty: all of it) is painted
    /// afresh and the rest of the last frame is kept, so a card may repaint just the part that moved.
    void paintContentOnPool(const std::function<void(QPainter&)>& paint, const QRect& dirty = QRect());
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    class Border;

    GlassCardRenderer renderer_;
    Border* border_ = nullptr;  // set once built: children added before it need no raising
    bool glassPaintedByParent_ = false;
    BackdropSource backdrop_;
    QImage content_;  // the frame's content, painted off the main thread
};

}  // namespace corvatune
