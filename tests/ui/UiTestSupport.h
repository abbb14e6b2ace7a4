#pragma once

#include <QColor>
#include <QCoreApplication>
#include <algorithm>
#include <QEnterEvent>
#include <QImage>
#include <QWidget>

#include "platform/Clock.h"
#include "ui/theme/FrameClock.h"

namespace corvatune::uitest {

// Animation time that only moves when the test says so.
class ManualClock final : public Clock {
public:
    double now() const override { return now_; }
    void advance(double seconds) { now_ += seconds; }

private:
    double now_ = 1000.0;
};

// Installs a manual animation clock for the lifetime of the fixture.
class ManualAnimationTime {
public:
    ManualAnimationTime() : override_(clock_) {}
    void advance(double seconds) { clock_.advance(seconds); }
    // Long enough for every spring and ease in the controls to come to rest.
    void settle() { clock_.advance(5.0); }

private:
    ManualClock clock_;
    FrameClock::TimeOverride override_;
};

// The widget drawn over an opaque background, so colours can be read back as plain RGB.
inline QImage renderOn(QWidget& widget, const QColor& background = Qt::black) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

inline void hover(QWidget& widget, bool inside) {
    if (inside) {
        const QPointF centre = QRectF(widget.rect()).center();
        QEnterEvent event(centre, widget.mapToGlobal(centre), widget.mapToGlobal(centre));
        QCoreApplication::sendEvent(&widget, &event);
    } else {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&widget, &event);
    }
}

inline int brightness(QRgb pixel) { return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}); }

}  // namespace corvatune::uitest
