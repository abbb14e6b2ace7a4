/*
 * Moves and restyles one window as the player switches between full and mini. A transition applies
 * at once when the window is not showing, waits while it leaves full screen, queues behind a
 * running animation, or else starts one. Whatever moves the window for a mode goes through
 * applyFrame, which opens the size limits, works out the target and sets the chrome before the
 * move. Its landing step closes the limits again and runs the completion, which takes up the
 * queued request.
 */
#include "app/WindowManager.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "ui/views/PlayerTexts.h"

namespace corvatune {
namespace {

// Fast start, soft landing.
QEasingCurve landingCurve() {
    // The second control point and the end both lie at height 1.0, so the speed has dropped to
    // zero on landing.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.9), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QRect visibleAreaOf(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

}  // namespace

WindowManager& WindowManager::shared() {
    static WindowManager* manager = new WindowManager();  // lives as long as the program
    return *manager;
}

WindowManager::WindowManager() = default;

WindowManager::~WindowManager() {
    if (animation_) animation_->stop();
}

bool WindowManager::canKeepOnTop() { return windowSystemKeepsOnTop(); }

void WindowManager::attach(QWidget* window, PlayerMode mode, bool miniOnTop) {
    if (window == nullptr || window_ == window) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    window->setWindowTitle(QStringLiteral("Corvatune"));
    window->setMinimumSize(kFullMinimumSize);
    window->installEventFilter(this);
    // mode_ is still full on a first attach, so applyFrame saves the window's present geometry as
    // the full frame.
    if (mode == PlayerMode::mini) applyFrame(mode, miniOnTop, false);
}

bool WindowManager::windowShowing() const {
    return window_ && window_->isVisible() && !window_->isMinimized();
}

void WindowManager::transition(PlayerMode mode, bool miniOnTop, std::function<void()> swapContent) {
    if (!windowShowing()) {
        applyFrame(mode, miniOnTop, false);
        if (swapContent) swapContent();
        return;
    }
    // A filled afterFullScreen_ means a wait has not finished, even if the window has already left
    // full screen; the new request then replaces the waiting one.
    if (window_->isFullScreen() || afterFullScreen_) {
        waitForFullScreenExit({mode, miniOnTop, std::move(swapContent)});
        return;
    }
    if (transitioning_) {
        pending_ = Request{mode, miniOnTop, std::move(swapContent)};  // an older pending request is dropped
        return;
    }
    startAnimated({mode, miniOnTop, std::move(swapContent)});
}

void WindowManager::startAnimated(Request request) {
    transitioning_ = true;
    if (request.swapContent) request.swapContent();
    applyFrame(request.mode, request.miniOnTop, true, [this] { animationLanded(); });
}

void WindowManager::animationLanded() {
    transitioning_ = false;
    if (!pending_) return;
    Request next = std::move(*pending_);
    // Cleared before the request runs, because moving the value out leaves the optional filled and
    // startAnimated may queue another.
    pending_.reset();
    // If full and then mini are requested during a switch to mini, only the last is left. It names
    // the mode already reached, so just its content is swapped.
    if (next.mode == mode_) {
        if (next.swapContent) next.swapContent();
        return;
    }
    startAnimated(std::move(next));
}

void WindowManager::waitForFullScreenExit(Request request) {
    QPointer<WindowManager> self(this);
    afterFullScreen_ = [self, request] {
        if (self) self->transition(request.mode, request.miniOnTop, request.swapContent);
    };
    // A wait under way keeps its timer; only the request to run at its end was replaced above.
    if (observingFullScreenExit_) return;
    observingFullScreenExit_ = true;  // the window's state-change events now finish the wait
    window_->showNormal();
    QTimer::singleShot(kFullScreenExitTimeoutMilliseconds, this, [this] { giveUpWaitingIfStillFullScreen(); });
}

// Fallback for when no state change was seen in time: a window that has left full screen gets its
// request run, otherwise the request is given up and a later one can start a new wait.
void WindowManager::giveUpWaitingIfStillFullScreen() {
    if (!observingFullScreenExit_) return;
    if (!window_ || window_->isFullScreen()) {
        observingFullScreenExit_ = false;
        afterFullScreen_ = nullptr;
        return;
    }
    finishFullScreenExit();
}

void WindowManager::finishFullScreenExit() {
    observingFullScreenExit_ = false;
    // Emptied before the call, because the callback enters transition, which would take a filled
    // afterFullScreen_ for a wait and queue the request again.
    std::function<void()> next = std::exchange(afterFullScreen_, nullptr);
    if (next) next();
}

bool WindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::WindowStateChange && observingFullScreenExit_ &&
        !window_->isFullScreen()) {
        // Finish once the state change has been fully handled, as a notification would.
        QTimer::singleShot(0, this, [this] {
            if (observingFullScreenExit_) finishFullScreenExit();
        });
    }
    return QObject::eventFilter(watched, event);
}

QRect WindowManager::targetFrame(PlayerMode mode, const QRect& current) const {
    if (mode == PlayerMode::mini) return QRect(current.topLeft(), kMiniSize);  // not clamped
    const QSize size = fullFrame_ ? fullFrame_->size() : kFullDefaultSize;
    QRect frame(current.topLeft(), size);
    const QRect visible = visibleAreaOf(*window_);
    if (visible.isValid()) {
        // QRect::right() and bottom() give the last pixel inside, one less than the edges needed
        // here.
        const int right = visible.x() + visible.width();
        const int bottom = visible.y() + visible.height();
        // On a visible area from 0 to 1920, a mini player at x 1400 growing to 1280 wide moves to
        // min(1920 - 1280, 1400) = 640. The outer max wins when the frame is wider than the area,
        // keeping the left edge in view.
        frame.moveLeft(std::max(visible.x(), std::min(right - size.width(), frame.x())));
        frame.moveTop(std::max(visible.y(), std::min(bottom - size.height(), frame.y())));
    }
    return frame;
}

void WindowManager::applyFrame(PlayerMode mode, bool miniOnTop, bool animated, std::function<void()> completion) {
    if (!window_) {
        mode_ = mode;
        return;
    }
    if (animation_ && animation_->state() == QAbstractAnimation::Running) {
        // A frame applied while a switch is moving (the window was hidden meanwhile) overrides it.
        animation_->stop();
        // An animation stopped before its end does not emit finished, so its landing never runs
        // and the flag must be cleared here.
        transitioning_ = false;
        pending_.reset();
    }
    const PlayerMode previous = mode_;
    mode_ = mode;
    const QRect current = window_->geometry();
    // Opened to cover both modes, since the limits of the old mode would block the sizes passed
    // through on the way.
    setLimits(kMiniSize, kFullMaximumSize);
    // Saved only when coming from the full player; applying mini twice would otherwise store the
    // mini size as the full one.
    if (mode == PlayerMode::mini && previous != PlayerMode::mini) fullFrame_ = current;
    const QRect target = targetFrame(mode, current);
    applyChrome(mode, miniOnTop);

    const auto land = [this, mode, completion = std::move(completion)] {
        if (window_) {
            if (mode == PlayerMode::mini) {
                setLimits(kMiniSize, kMiniSize);
            } else {
                setLimits(kFullMinimumSize, kFullMaximumSize);
            }
        }
        if (completion) completion();
    };
    if (!animated) {
        window_->setGeometry(target);
        land();
        return;
    }
    auto* animation = new QPropertyAnimation(window_, "geometry", this);
    animation->setDuration(kAnimationMilliseconds);
    animation->setEasingCurve(landingCurve());
    animation->setStartValue(current);
    animation->setEndValue(target);
    connect(animation, &QPropertyAnimation::finished, this, land);
    animation_ = animation;
    emit frameAnimationStarted(mode);
    // The animation deletes itself once stopped, and animation_, a QPointer, then becomes null.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void WindowManager::applyChrome(PlayerMode mode, bool miniOnTop) {
    const bool mini = mode == PlayerMode::mini;
    if (auto* chrome = dynamic_cast<WindowChrome*>(window_.data())) chrome->setUserResizable(!mini);
    setTrafficLights(mini);
    setFloating(mini && miniOnTop);
}

void WindowManager::updateLevel(bool miniOnTop) {
    if (mode_ != PlayerMode::mini || !window_) return;
    setFloating(miniOnTop);
}

void WindowManager::setLimits(const QSize& minimum, const QSize& maximum) {
    // Frame sizes equal content sizes for this frameless window, so no correction is needed.
    window_->setMinimumSize(minimum);
    window_->setMaximumSize(maximum);
}

void WindowManager::setTrafficLights(bool hidden) {
    if (auto* chrome = dynamic_cast<WindowChrome*>(window_.data())) chrome->setWindowButtonsVisible(!hidden);
}

void WindowManager::setFloating(bool floating) {
    if (window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == floating) return;
    const bool wasVisible = window_->isVisible();
    const QRect geometry = window_->geometry();
    window_->setWindowFlag(Qt::WindowStaysOnTopHint, floating);  // hides the window
    window_->setGeometry(geometry);
    // Shown again only if it was visible, so that a mode change does not reveal a hidden window.
    if (wasVisible) window_->show();
}

}  // namespace corvatune
