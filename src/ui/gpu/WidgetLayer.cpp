#include "ui/gpu/WidgetLayer.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>

namespace corvatune {

WidgetLayer::WidgetLayer(QWidget* window, QWidget* surface, std::function<void()> onChanged)
    : window_(window), surface_(surface), onChanged_(std::move(onChanged)), changed_(window->rect()) {
    // Paint events go to each widget, so only the application sees all of them.
    QCoreApplication::instance()->installEventFilter(this);
}

WidgetLayer::~WidgetLayer() {
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
    // What the window itself holds was left unpainted while the layer took its repaints.
    if (window_) window_->update();
}

bool WidgetLayer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::UpdateRequest && watched == window_ && !windowRepainting_) {
        bringUpToDate(event);
        return true;
    }
    if (event->type() == QEvent::Paint && windowRepainting_ && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != window_) return false;
        changed_ += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(window_, QPoint()));
        return true;
    }
    return false;
}

// The window repaints its dirty widgets now, as it would have; their paint events come back
// through the filter above, which keeps their regions instead.
void WidgetLayer::bringUpToDate(QEvent* updateRequest) {
    const bool hadChanges = !changed_.isEmpty();
    windowRepainting_ = true;
    static_cast<QObject*>(window_.data())->event(updateRequest);
    windowRepainting_ = false;
    if (!hadChanges && !changed_.isEmpty() && onChanged_) onChanged_();
}

QRegion WidgetLayer::refresh() {
    if (!window_) return {};
    QCoreApplication::sendPostedEvents(window_, QEvent::UpdateRequest);
    const qreal ratio = window_->devicePixelRatioF();
    const QSize pixels = (QSizeF(window_->size()) * ratio).toSize();
    if (picture_.size() != pixels || picture_.devicePixelRatio() != ratio) {
        picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture_.setDevicePixelRatio(ratio);
        changed_ = QRegion(window_->rect());
    }
    changed_ &= window_->rect();
    if (changed_.isEmpty()) return {};
    paintChanged();
    QRegion device;
    for (const QRect& logical : changed_) {
        device += QRectF(QPointF(logical.topLeft()) * ratio, QSizeF(logical.size()) * ratio).toAlignedRect();
    }
    changed_ = QRegion();
    return device & picture_.rect();
}

void WidgetLayer::paintChanged() {
    QPainter painter(&picture_);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& rect : changed_) painter.fillRect(rect, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The window's own ground lies under the OpenGL window's scene: only its children are pictured.
    for (QObject* child : window_->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || widget->isWindow() || widget->isHidden() || widget == surface_) continue;
        const QRegion region = (changed_ & widget->geometry()).translated(-widget->pos());
        // render() lays the region's bounding corner, not the widget's, at the offset given.
        if (!region.isEmpty()) {
            widget->render(&painter, widget->pos() + region.boundingRect().topLeft(), region, QWidget::DrawChildren);
        }
    }
}

}  // namespace corvatune
