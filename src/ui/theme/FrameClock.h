#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include "platform/Clock.h"

class QWidget;

namespace corvatune {

/// One redraw per frame for one top-level window, paused while that window cannot be seen
/// (hidden, minimised or not exposed). Widgets that are animating ask for the next frame with `requestFrame`; views that
/// draw live data every frame hold the clock running with `setContinuous` and listen to `frame`.
/// When nobody asks, the clock stops, so an idle window costs nothing.
///
/// On battery every clock ticks at half its display's rate: the pictures stay smooth enough, and
/// whatever draws them (the CPU painter or the GPU) costs half as much.
///
/// Time: `now()` is the animation time every widget evaluates its animated values at (the host
/// clock in seconds). Tests may replace that clock with `TimeOverride`.
///
/// Threads: main thread only.
class FrameClock : public QObject {
    Q_OBJECT
public:
    /// The clock of `widget`'s top-level window, created on first use and owned by that window.
    static FrameClock& of(QWidget* widget);

    static double now();

    /// Replaces the animation time source for the lifetime of this object (tests only).
    class TimeOverride {
    public:
        explicit TimeOverride(const Clock& clock);
        ~TimeOverride();
        TimeOverride(const TimeOverride&) = delete;
        TimeOverride& operator=(const TimeOverride&) = delete;

    private:
        const Clock* previous_;
    };

    /// Repaints `widget` on the next display frame.
    void requestFrame(QWidget* widget);
    /// While any owner holds the clock continuous it ticks every frame (when the window shows).
    void setContinuous(const QObject* owner, bool continuous);

    bool isRunning() const { return timer_.isActive(); }
    /// Seconds between frames: the window's screen refresh period, twice that on battery.
    double frameInterval() const;

    /// Whether the computer runs on battery; every window's clock follows at once.
    static void setOnBattery(bool onBattery);

signals:
    /// Emitted once per frame with the frame's time (same clock as `now()`).
    void frame(double now);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FrameClock(QWidget* window);
    void tick();
    void updateRunning();
    bool windowShowing() const;

    QWidget* window_;
    QTimer timer_;
    QVector<QPointer<QWidget>> pending_;
    QHash<const QObject*, QMetaObject::Connection> continuousOwners_;
};

}  // namespace corvatune
