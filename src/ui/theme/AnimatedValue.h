#pragma once

#include <optional>

#include "ui/theme/Animation.h"
#include "ui/theme/Spring.h"

namespace corvatune {

/// A number that moves to each new target along an `Animation`, evaluated at any time on the
/// frame clock (seconds). A retarget in flight starts from where the value is now and, for
/// springs, keeps its current speed, so interrupted motion never jumps. Main thread (owned by a
/// widget); not shared.
class AnimatedValue {
public:
    explicit AnimatedValue(double initial = 0.0) : from_(initial), target_(initial) {}

    /// Moves towards `target` starting at time `now`. Setting the current target again is a no-op.
    void animateTo(double target, const Animation& animation, double now);
    /// Jumps to `value` with no motion.
    void set(double value);

    double value(double now) const;
    double target() const { return target_; }
    bool isAnimating(double now) const;

private:
    double velocity(double now) const;

    Animation animation_{};
    QEasingCurve easing_;  ///< of a timed animation
    double from_;
    double target_;
    double start_ = 0.0;
    std::optional<SpringMotion> spring_;
    bool moving_ = false;
};

}  // namespace corvatune
