/*
 * Shows a rounded glass panel whose layers are painted by different widgets. The parent draws the
 * shadow, which reaches outside the card, through paintShadows. The glass comes from the card's
 * own paintEvent or, once handed over, from the parent through paintGlass. The border is a child
 * widget above the content. One renderer holds the radius and tint for all of these, so a style
 * change has to repaint each widget involved.
 */
#include "ui/theme/GlassCard.h"

#include <QChildEvent>
#include <QPainter>

#include "ui/theme/PoolPainter.h"
#include "ui/theme/Theme.h"

namespace corvatune {

// The border lies in front of the content, so it is a transparent child kept above the others.
class GlassCard::Border : public QWidget {
public:
    explicit Border(GlassCard* card) : QWidget(card), card_(card) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        card_->renderer_.paintBorder(painter, rect());
    }

private:
    GlassCard* card_;
};

GlassCard::GlassCard(double radius, const QColor& tint, QWidget* parent)
    : QWidget(parent), renderer_(radius, tint) {
    setAttribute(Qt::WA_NoSystemBackground);
    // Creating the child sends ChildAdded to this card before border_ is assigned, which is why
    // childEvent tests for null.
    border_ = new Border(this);
    border_->setGeometry(rect());
}

void GlassCard::setStyle(double radius, const QColor& tint) {
    const bool shadowChanges = radius != renderer_.radius();
    renderer_.setStyle(radius, tint);
    update();
    border_->update();
    // The parent paints the shadow, which only a new radius changes; a new tint stays inside the
    // card unless the parent paints the glass too.
    if (parentWidget() == nullptr) return;
    if (shadowChanges) {
        parentWidget()->update();
    } else if (glassPaintedByParent_) {
        parentWidget()->update(geometry());
    }
}

void GlassCard::setGlassPaintedByParent(bool byParent) {
    if (byParent == glassPaintedByParent_) return;
    glassPaintedByParent_ = byParent;
    update();
}

// Card geometry is relative to the parent, so the painter must use the parent's coordinates.
void GlassCard::paintShadows(QPainter& painter, const QWidget* parent) {
    for (QObject* child : parent->children()) {
        auto* card = qobject_cast<GlassCard*>(child);
        if (card != nullptr && !card->isHidden()) card->paintShadow(painter, QRectF(card->geometry()));
    }
}

void GlassCard::setBackdropSource(BackdropSource source) {
    backdrop_ = std::move(source);
    setAttribute(Qt::WA_OpaquePaintEvent, static_cast<bool>(backdrop_));
    // Clearing the source leaves the glass with the parent; only setGlassPaintedByParent(false)
    // gives it back to the card.
    setGlassPaintedByParent(glassPaintedByParent_ || static_cast<bool>(backdrop_));
    update();
}

void GlassCard::paintContentOnPool(const std::function<void(QPainter&)>& paint, const QRect& dirty) {
    const double ratio = devicePixelRatioF();
    QPainter painter(this);
    if (backdrop_) {
        // The card's place in its parent, in device pixels: at ratio 1.5 a card at x 10 starts at
        // pixel 15.
        const QRect region(QPoint(qRound(x() * ratio), qRound(y() * ratio)), (QSizeF(size()) * ratio).toSize());
        // Rounds outwards so that no partly touched pixel is missed: at ratio 1.5 a 5 wide area at
        // x 3 spans 4.5 to 12 and becomes 4 to 12.
        const QRect dirtyPixels = dirty.isEmpty() ? QRect() : QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio).toAlignedRect();
        PoolPainter::paintOver(content_, backdrop_(), region, ratio, Theme::bg, paint, dirtyPixels);
        // Copies the picture's pixels as they are instead of blending them with what is already
        // there.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    } else {
        PoolPainter::paint(content_, size(), ratio, paint);
    }
    painter.drawImage(QPointF(0, 0), content_);
}

void GlassCard::paintGlass(QPainter& painter, const QWidget* parent) {
    for (QObject* child : parent->children()) {
        auto* card = qobject_cast<GlassCard*>(child);
        if (card != nullptr && !card->isHidden() && card->glassPaintedByParent_) {
            card->renderer_.paintBackground(painter, QRectF(card->geometry()));
        }
    }
}

void GlassCard::paintShadow(QPainter& painter, const QRectF& cardInPainterCoordinates) {
    renderer_.paintShadow(painter, cardInPainterCoordinates);
}

void GlassCard::paintEvent(QPaintEvent* /*event*/) {
    if (glassPaintedByParent_) return;
    QPainter painter(this);
    renderer_.paintBackground(painter, rect());
}

void GlassCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    border_->setGeometry(rect());
}

void GlassCard::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // A new child lands on top of its siblings, so the border is raised again to stay in front of
    // the content.
    if (event->type() == QEvent::ChildAdded && border_ != nullptr && event->child() != border_) border_->raise();
}

}  // namespace corvatune
