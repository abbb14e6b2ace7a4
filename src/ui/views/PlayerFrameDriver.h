#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>

#include "music/LiveSnapshot.h"

class QWidget;

namespace corvatune {

class AppModel;
class FrameClock;

/// The per-frame heartbeat of a player view. While the view shows and the model's visuals are
/// active it runs on every display frame: it reads the model's host clock, takes one snapshot
/// from the live state (due events applied, under the live state's lock for those two calls
/// only) and hands it with the frame's time to the view. While the visuals are inactive, or the
/// view is hidden, no frames run and no snapshots are taken; the last frame stays on screen.
///
/// Threads: main thread only. A child of the view it drives.
class PlayerFrameDriver : public QObject {
    Q_OBJECT
public:
    /// `time` is the frame's date in seconds since 2001-01-01 00:00:00 UTC (the phase of every
    /// animated pattern in the views).
    using FrameHandler = std::function<void(const LiveSnapshot& snap, double time)>;

    PlayerFrameDriver(AppModel& model, QWidget* view, FrameHandler onFrame);

    /// Runs one frame now (also used to fill the view before its first display frame).
    void runFrame();
    bool isRunning() const;

    /// The frame's date: seconds since 2001-01-01 00:00:00 UTC.
    static double referenceDateSeconds();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateRunning();

    AppModel& model_;
    QWidget* view_;
    FrameHandler onFrame_;
    QPointer<FrameClock> clock_;
    QMetaObject::Connection tick_;
};

}  // namespace corvatune
