/*
 * Computes a moving number from the time passed since its last retarget, so no state advances
 * between frames. A retarget stores the starting point and picks a spring or an eased blend. The
 * readers evaluate whichever is active, and give the target when nothing moves.
 */
#include "ui/theme/AnimatedValue.h"

#include <algorithm>

namespace corvatune {

void AnimatedValue::animateTo(double target, const Animation& animation, double now) {
    if (target == target_) return;
    // Both are read before the fields below change, because they still have to evaluate the old
    // motion.
    const double current = value(now);
    const double speed = velocity(now);
    animation_ = animation;
    from_ = current;
    target_ = target;
    start_ = now;
    moving_ = true;
    spring_.reset();
    if (animation.kind == Animation::Kind::spring) {
        spring_.emplace(animation.springSpec, current, target, speed);
    } else if (animation.duration <= 0.0) {
        set(target);
    } else {
        easing_ = animation.easing();
    }
}

void AnimatedValue::set(double value) {
    from_ = value;
    target_ = value;
    moving_ = false;
    spring_.reset();
}

double AnimatedValue::value(double now) const {
    if (!moving_) return target_;
    const double elapsed = now - start_;
    if (spring_) return spring_->value(elapsed);
    if (elapsed >= animation_.duration) return target_;
    const double progress = easing_.valueForProgress(std::clamp(elapsed / animation_.duration, 0.0, 1.0));
    return from_ + (target_ - from_) * progress;
}

double AnimatedValue::velocity(double now) const {
    // A timed ease reports no speed, so a spring that interrupts it starts from rest.
    if (!moving_ || !spring_) return 0.0;
    return spring_->velocity(now - start_);
}

bool AnimatedValue::isAnimating(double now) const {
    if (!moving_) return false;
    const double elapsed = now - start_;
    if (spring_) return !spring_->isSettled(elapsed);
    return elapsed < animation_.duration;
}

}  // namespace corvatune
