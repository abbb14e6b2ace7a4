/*
 * Drives redraws from one timer per top-level window. One-off requests collect in a list that each
 * tick empties, while continuous owners stay registered until they let go or are destroyed.
 * Changes to either, to the window's visibility or to the power state lead to updateRunning, which
 * alone starts and stops the timer. The time source and the battery flag are shared by the clocks
 * of all windows.
 */
#include "ui/theme/FrameClock.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/HostClock.h"
#include "ui/theme/WindowExposure.h"

namespace corvatune {
namespace {

const Clock* gAnimationClock = nullptr;
bool gOnBattery = false;
constexpr double kFallbackRefreshRate = 60.0;
const char* const kObjectName = "corvatune-frame-clock";

}  // namespace

FrameClock& FrameClock::of(QWidget* widget) {
    QWidget* window = widget->window();
    // Only direct children are searched: a dialog can be a child of this window and have a clock
    // of its own, which must not be taken for this one.
    if (auto* existing = window->findChild<FrameClock*>(kObjectName, Qt::FindDirectChildrenOnly)) return *existing;
    return *new FrameClock(window);
}

double FrameClock::now() {
    return gAnimationClock != nullptr ? gAnimationClock->now() : HostClock::nowSeconds();
}

FrameClock::TimeOverride::TimeOverride(const Clock& clock) : previous_(gAnimationClock) { gAnimationClock = &clock; }

FrameClock::TimeOverride::~TimeOverride() { gAnimationClock = previous_; }

FrameClock::FrameClock(QWidget* window) : QObject(window), window_(window) {
    setObjectName(kObjectName);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FrameClock::tick);
    watchWindowExposure(*window, this);
}

double FrameClock::frameInterval() const {
    const QScreen* screen = window_->screen();
    const double rate = screen != nullptr && screen->refreshRate() > 1.0 ? screen->refreshRate() : kFallbackRefreshRate;
    // In the timer's whole milliseconds first, so that a frame on battery lasts exactly two.
    const double displayMs = std::max(1.0, std::round(1000.0 / rate));
    // At 144 Hz the period of 6.94 ms has been rounded to 7, giving 0.007 s, or 0.014 s on
    // battery.
    return displayMs * (gOnBattery ? 2.0 : 1.0) / 1000.0;
}

void FrameClock::setOnBattery(bool onBattery) {
    gOnBattery = onBattery;
    // Each clock is a direct child of its window.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* clock = window->findChild<FrameClock*>(kObjectName, Qt::FindDirectChildrenOnly)) clock->updateRunning();
    }
}

void FrameClock::requestFrame(QWidget* widget) {
    if (!pending_.contains(widget)) pending_.append(widget);
    updateRunning();
}

// Owners are held as a set, not counted: repeating a call changes nothing, and a single call with
// false releases the owner.
void FrameClock::setContinuous(const QObject* owner, bool continuous) {
    const auto found = continuousOwners_.constFind(owner);
    if (continuous && found == continuousOwners_.cend()) {
        // An owner that goes away without saying so must not keep the clock running forever.
        continuousOwners_.insert(owner, connect(owner, &QObject::destroyed, this, [this, owner] {
            continuousOwners_.remove(owner);
            updateRunning();
        }));
    } else if (!continuous && found != continuousOwners_.cend()) {
        // Disconnecting comes first, since removing the entry invalidates the iterator that holds
        // the connection.
        disconnect(found.value());
        continuousOwners_.remove(owner);
    }
    updateRunning();
}

bool FrameClock::windowShowing() const { return windowIsSeen(*window_); }

void FrameClock::updateRunning() {
    const bool wanted = windowShowing() && (!pending_.isEmpty() || !continuousOwners_.isEmpty());
    const int interval = static_cast<int>(std::lround(frameInterval() * 1000.0));
    // Starting a running timer restarts its countdown, so it is left alone unless the interval
    // changed; otherwise frequent requests could keep postponing the tick.
    if (wanted && (!timer_.isActive() || timer_.interval() != interval)) {
        timer_.start(interval);
    } else if (!wanted && timer_.isActive()) {
        timer_.stop();
    }
}

void FrameClock::tick() {
    // The list is emptied before the widgets are updated, so a request made during this tick is
    // kept for the next one.
    const QVector<QPointer<QWidget>> due = std::exchange(pending_, {});
    for (const QPointer<QWidget>& widget : due) {
        if (widget) widget->update();
    }
    if (!continuousOwners_.isEmpty()) emit frame(now());
    updateRunning();
}

bool FrameClock::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
            // Expose events go to the native window, which may not exist until the widget is first
            // shown, so watching is set up again here.
            watchWindowExposure(*window_, this);
            updateRunning();
            break;
        case QEvent::Hide:
        case QEvent::WindowStateChange:
        case QEvent::Expose:
            updateRunning();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvatune
