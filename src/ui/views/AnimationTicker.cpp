/*
 * Ties a step function to the window's frame clock. A non-null clock pointer marks the running
 * state: start sets it after a first step that asks for more, and stop undoes the connection and
 * the continuous request.
 */
#include "ui/views/AnimationTicker.h"

#include <QWidget>

#include "ui/theme/FrameClock.h"

namespace corvatune {

AnimationTicker::AnimationTicker(QWidget* owner, std::function<bool()> step) : owner_(owner), step_(std::move(step)) {}

AnimationTicker::~AnimationTicker() { stop(); }

void AnimationTicker::start() {
    if (!step_()) {
        stop();
        return;
    }
    // Already subscribed; a second connection would run the step twice per frame.
    if (clock_ != nullptr) return;
    // Looked up now, not at construction: the owner may have moved to another window since.
    clock_ = &FrameClock::of(owner_);
    tick_ = QObject::connect(clock_, &FrameClock::frame, owner_, [this] { poll(); });
    clock_->setContinuous(owner_, true);
}

bool AnimationTicker::isRunning() const { return clock_ != nullptr; }

void AnimationTicker::poll() {
    if (clock_ != nullptr && !step_()) stop();
}

void AnimationTicker::stop() {
    if (clock_ == nullptr) return;
    QObject::disconnect(tick_);
    clock_->setContinuous(owner_, false);
    // Cleared last, since the call above still needs it.
    clock_.clear();
}

}  // namespace corvatune
