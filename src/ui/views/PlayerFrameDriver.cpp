/*
 * Ties runFrame to the FrameClock of the view's window for as long as frames are wanted.
 * Visibility events on the view and the session's visualsActiveChanged signal all lead to
 * updateRunning, which alone connects and disconnects.
 */
#include "ui/views/PlayerFrameDriver.h"

#include <QDateTime>
#include <QEvent>
#include <QWidget>

#include "model/AppModel.h"
#include "music/LiveState.h"
#include "ui/theme/FrameClock.h"
#include "ui/views/FrameStatistics.h"

namespace corvatune {
namespace {
// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr double kReferenceDateOffset = 978307200.0;
}  // namespace

PlayerFrameDriver::PlayerFrameDriver(AppModel& model, QWidget* view, FrameHandler onFrame)
    : QObject(view), model_(model), view_(view), onFrame_(std::move(onFrame)) {
    view_->installEventFilter(this);
    connect(&model_.session(), &EngineSession::visualsActiveChanged, this, &PlayerFrameDriver::updateRunning);
}

double PlayerFrameDriver::referenceDateSeconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

void PlayerFrameDriver::runFrame() {
    const LiveSnapshot snap = model_.session().live().readFrame(model_.session().clock().now());
    FrameStatistics::countFrame();
    onFrame_(snap, referenceDateSeconds());
}

bool PlayerFrameDriver::isRunning() const { return tick_; }

bool PlayerFrameDriver::eventFilter(QObject* watched, QEvent* event) {
    // A new parent can mean another window and so another clock. The event is only observed and
    // still reaches the view.
    if (watched == view_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
                             event->type() == QEvent::ParentChange)) {
        updateRunning();
    }
    return QObject::eventFilter(watched, event);
}

// Leaves an unchanged clock alone, so repeated calls never connect twice. On a switch the old
// clock is released before the new one is joined.
void PlayerFrameDriver::updateRunning() {
    const bool wanted = model_.session().visualsActive() && view_->isVisible();
    FrameClock* clock = wanted ? &FrameClock::of(view_) : nullptr;
    if (clock_ && clock_ != clock) {
        disconnect(tick_);
        tick_ = {};
        clock_->setContinuous(this, false);
    }
    if (clock != nullptr && clock_ != clock) {
        clock_ = clock;
        tick_ = connect(clock, &FrameClock::frame, this, &PlayerFrameDriver::runFrame);
        clock->setContinuous(this, true);
        // Draws at once, so the view does not show stale content until the next tick.
        runFrame();
    }
    if (clock == nullptr) clock_ = nullptr;
}

}  // namespace corvatune
