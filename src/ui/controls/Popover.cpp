/*
 * Shows and hides a popup panel beside an anchor widget, with its own visibility as the only
 * presented flag. setPresented sizes the panel, places it and then shows it. Hiding, whether asked
 * for here or caused by an outside click, ends in hideEvent, which reports false to the callback;
 * showing reports nothing.
 */
#include "ui/controls/Popover.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/theme/Shapes.h"
#include "ui/theme/Theme.h"

namespace corvatune {

Popover::Popover(QWidget* anchor, QWidget* content, Edge edge)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), anchor_(anchor), edge_(edge) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

void Popover::setPresented(bool presented) {
    if (presented == isVisible()) return;
    if (presented) {
        adjustSize();
        // Placing comes before showing, so the panel first appears in its final position.
        place();
        show();
    } else {
        hide();
    }
}

void Popover::place() {
    if (!anchor_) return;
    const QRect anchor(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    const QSize size = sizeHint().expandedTo(minimumSize());
    int x = anchor.center().x() - size.width() / 2;
    int y = edge_ == Edge::above ? anchor.top() - kGap - size.height() : anchor.bottom() + kGap;
    if (const QScreen* screen = anchor_->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
        // requires. A panel wider than the screen area is therefore pinned to its left edge.
        x = std::clamp(x, area.left(), std::max(area.left(), area.right() - size.width()));
        y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() - size.height()));
    }
    setGeometry(QRect(QPoint(x, y), size));
}

void Popover::mousePressEvent(QMouseEvent* event) {
    // Outside clicks reach a popup first; one on the anchor must not be replayed to it, or a toggle
    // button would close the popover and open it again in the same click.
    if (!rect().contains(event->position().toPoint()) && anchor_) {
        const QRect anchor(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
        // Written on every outside press, so a press elsewhere clears what an earlier press on the
        // anchor had set.
        setAttribute(Qt::WA_NoMouseReplay, anchor.contains(event->globalPosition().toPoint()));
    }
    QWidget::mousePressEvent(event);
}

void Popover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (onPresentedChanged_) onPresentedChanged_(false);
}

void Popover::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-wide outline inside the widget.
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(roundedRect(panel, kCornerRadius), QColor(22, 22, 28, 245));
    painter.setPen(QPen(Theme::white(0.12), 1.0));
    painter.drawPath(roundedRect(panel, kCornerRadius));
}

}  // namespace corvatune
