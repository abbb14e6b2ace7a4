/*
 * Wraps event delivery in timing scopes while frame statistics are taken; the event itself is
 * delivered in the same way on every path.
 */
#include "app/MeasuredApplication.h"

#include <QEvent>

#include "ui/views/FrameStatistics.h"

namespace corvatune {

bool MeasuredApplication::notify(QObject* receiver, QEvent* event) {
    if (!FrameStatistics::timingLayers()) return QApplication::notify(receiver, event);
    switch (event->type()) {
        case QEvent::UpdateRequest: {
            const FrameStatistics::LayerScope scope(FrameLayer::screen);
            return QApplication::notify(receiver, event);
        }
        case QEvent::Paint: {
            // A paint event sent during an update request opens this scope inside the screen's
            // scope.
            const FrameStatistics::LayerScope scope(FrameStatistics::layerOf(receiver));
            return QApplication::notify(receiver, event);
        }
        default:
            return QApplication::notify(receiver, event);
    }
}

}  // namespace corvatune
