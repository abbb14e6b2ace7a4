#pragma once

#include <QMetaObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace corvatune {

class FrameClock;

/// Runs a step on every display frame of the owner's window while an animation moves something
/// that is not a repaint (a layout, a child's value), and stops as soon as the step says it is
/// done, so a settled view costs nothing. Main thread only; owned by the widget it serves.
class AnimationTicker {
public:
    /// `step` is called once per frame and returns whether there is more to do.
    AnimationTicker(QWidget* owner, std::function<bool()> step);
    ~AnimationTicker();
    AnimationTicker(const AnimationTicker&) = delete;
    AnimationTicker& operator=(const AnimationTicker&) = delete;

    /// Runs the step now and keeps running it each frame until it returns false.
    void start();
    bool isRunning() const;
    /// Runs the step now if an animation is under way (for callers that draw without frames).
    void poll();

private:
    void stop();

    QWidget* owner_;
    std::function<bool()> step_;
    QPointer<FrameClock> clock_;
    QMetaObject::Connection tick_;
};

}  // namespace corvatune
