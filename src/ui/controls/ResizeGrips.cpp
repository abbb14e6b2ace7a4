/*
 * Lays eight child widgets over a window's border, one for each edge and corner, and starts a
 * system resize from whichever is pressed. An event filter on the window repeats the layout at
 * each resize.
 */
#include "ui/controls/ResizeGrips.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

namespace corvatune {

// One strip, bound for life to the edges it resizes. It paints nothing, so the content beneath
// stays visible.
class ResizeGrips::Grip : public QWidget {
public:
    Grip(QWidget* window, Qt::Edges edges) : QWidget(window), edges_(edges) {
        setCursor(cursorFor(edges));
        setAttribute(Qt::WA_NoSystemBackground);
    }

    Qt::Edges edges() const { return edges_; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // The native window handle is null until the platform window has been created; a press
        // before that does nothing.
        if (event->button() == Qt::LeftButton && window()->windowHandle() != nullptr) {
            window()->windowHandle()->startSystemResize(edges_);
        }
    }

private:
    static Qt::CursorShape cursorFor(Qt::Edges edges) {
        if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge)) return Qt::SizeFDiagCursor;
        if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge)) return Qt::SizeBDiagCursor;
        if (edges == Qt::LeftEdge || edges == Qt::RightEdge) return Qt::SizeHorCursor;
        return Qt::SizeVerCursor;
    }

    Qt::Edges edges_;
};

ResizeGrips::ResizeGrips(QWidget* window) : QObject(window), window_(window) {
    for (Qt::Edges edges : {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge),
                            Qt::Edges(Qt::BottomEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
                            Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge}) {
        grips_.append(new Grip(window, edges));
    }
    // The filter only reports later resizes, so the first layout is done directly below, once the
    // grips exist.
    window->installEventFilter(this);
    layoutGrips();
}

void ResizeGrips::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Hidden grips receive no presses and show no cursors, leaving the border to the content under
    // them.
    for (Grip* grip : grips_) grip->setVisible(enabled);
}

void ResizeGrips::raise() {
    for (Grip* grip : grips_) grip->raise();
}

void ResizeGrips::layoutGrips() {
    const int w = window_->width();
    const int h = window_->height();
    const int t = kThickness;
    // Corners are squares of t, and edge strips fill the space between them. In an 800 by 600
    // window the right strip is at (794, 6), 6 wide and 588 high, and the bottom right corner is
    // at (794, 594).
    for (Grip* grip : grips_) {
        const Qt::Edges e = grip->edges();
        const int x = e.testFlag(Qt::LeftEdge) ? 0 : e.testFlag(Qt::RightEdge) ? w - t : t;
        const int y = e.testFlag(Qt::TopEdge) ? 0 : e.testFlag(Qt::BottomEdge) ? h - t : t;
        const int width = (e.testFlag(Qt::LeftEdge) || e.testFlag(Qt::RightEdge)) ? t : w - 2 * t;
        const int height = (e.testFlag(Qt::TopEdge) || e.testFlag(Qt::BottomEdge)) ? t : h - 2 * t;
        // A window narrower or lower than two corners would give a negative length, so it becomes
        // zero.
        grip->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
    }
}

bool ResizeGrips::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) layoutGrips();
    return QObject::eventFilter(watched, event);
}

}  // namespace corvatune
