/*
 * Checks the motion behind the interface's animations: springs as a function of time, the easing
 * curves of timed animations, and AnimatedValue, which runs either kind and can be given a new
 * target on the way. Times are passed in as plain seconds, so the tests need no clock or event
 * loop and can sample any moment directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/theme/AnimatedValue.h"
#include "ui/theme/Spring.h"
#include "ui/theme/Theme.h"

namespace corvatune {
namespace {

TEST(SpringMotion, StartsAtItsOriginAndSettlesExactlyAtItsTarget) {
    struct Case {
        SpringSpec spec;
        bool overshoots;
    };
    // A damping fraction below 1 swings past the target; at 1 or above the value approaches from
    // one side only.
    const std::vector<Case> cases{
        {{0.38, 0.82}, true},  // the theme's spring
        {{0.22, 0.7}, true},   // press feedback
        {{0.5, 0.3}, true},
        {{0.3, 1.0}, false},  // critically damped
        {{0.3, 1.6}, false},  // overdamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "response " << c.spec.response << " damping " << c.spec.dampingFraction);
        const SpringMotion motion(c.spec, 10.0, 30.0, 0.0);
        EXPECT_DOUBLE_EQ(motion.value(0.0), 10.0);
        bool overshot = false;
        double settledAt = -1.0;
        for (double t = 0.0; t < 10.0; t += 1.0 / 120.0) {
            overshot = overshot || motion.value(t) > 30.0 + 1e-9;
            // Keeps the first settled moment; -1 means not settled yet. From then on the motion
            // must stay settled, which would fail if merely crossing the target at speed counted
            // as rest.
            if (settledAt < 0.0 && motion.isSettled(t)) settledAt = t;
            if (settledAt >= 0.0) {
                EXPECT_TRUE(motion.isSettled(t)) << "unsettled again at " << t;
            }
        }
        EXPECT_EQ(overshot, c.overshoots);
        ASSERT_GE(settledAt, 0.0);
        // The allowance grows with response and with damping above one half. The theme's spring
        // gets 8 · 0.38 · 1.64, about 4.99 s, and the overdamped one 8 · 0.3 · 3.2 = 7.68 s, still
        // inside the ten seconds sampled.
        EXPECT_LT(settledAt, 8.0 * c.spec.response * std::max(1.0, c.spec.dampingFraction * 2.0));
        // Exact equality: once settled, the motion returns the target itself, not a value close to
        // it.
        EXPECT_EQ(motion.value(settledAt), 30.0);
        EXPECT_EQ(motion.velocity(settledAt), 0.0);
    }
}

TEST(SpringMotion, ResponseIsThePeriodOfTheUndampedSwing) {
    // With no damping this is a cosine of period 0.5 s around 0, starting at 1.
    const SpringMotion motion({0.5, 0.0}, 1.0, 0.0, 0.0);
    EXPECT_NEAR(motion.value(0.25), -1.0, 1e-9);  // half a period: the far side
    EXPECT_NEAR(motion.value(0.5), 1.0, 1e-9);
}

TEST(TimedAnimation, RunsFromZeroToOneWithoutGoingBack) {
    for (const Animation& animation : {Animation::linear(1), Animation::easeIn(1), Animation::easeOut(1), Animation::easeInOut(1)}) {
        const QEasingCurve curve = animation.easing();
        double previous = 0.0;
        EXPECT_EQ(curve.valueForProgress(0.0), 0.0);
        EXPECT_EQ(curve.valueForProgress(1.0), 1.0);
        for (double t = 0.0; t <= 1.0; t += 0.01) {
            const double p = curve.valueForProgress(t);
            // The small tolerance lets rounding pass but not a real step backwards.
            EXPECT_GE(p, previous - 1e-9) << t;
            previous = p;
        }
    }
    EXPECT_GT(Animation::easeOut(1).easing().valueForProgress(0.25), 0.25);  // eases out: fast start
    EXPECT_LT(Animation::easeIn(1).easing().valueForProgress(0.25), 0.25);
    // Qt solves the curve to about 3e-4, far below one step of an 8-bit colour.
    EXPECT_NEAR(Animation::linear(1).easing().valueForProgress(0.3), 0.3, 1e-3);
    // The standard ease-in-out passes through its middle and is symmetric about it.
    const QEasingCurve inOut = Animation::easeInOut(1).easing();
    EXPECT_NEAR(inOut.valueForProgress(0.5), 0.5, 1e-3);
    EXPECT_NEAR(inOut.valueForProgress(0.2) + inOut.valueForProgress(0.8), 1.0, 1e-3);
}

TEST(AnimatedValue, TimedAnimationLandsOnItsTargetAtTheEnd) {
    AnimatedValue value(0.0);
    // The animation starts at 2.0 and lasts 0.16 s, so 2.08 is half way. A start other than zero
    // shows that progress is counted from the start time.
    value.animateTo(1.0, Theme::quick, 2.0);
    EXPECT_TRUE(value.isAnimating(2.08));
    EXPECT_GT(value.value(2.08), 0.5);  // ease-out: more than half way at half time
    EXPECT_LT(value.value(2.08), 1.0);
    EXPECT_FALSE(value.isAnimating(2.0 + 0.16));
    EXPECT_EQ(value.value(2.0 + 0.16), 1.0);
}

TEST(AnimatedValue, RetargetingInFlightContinuesFromWhereTheValueIs) {
    for (const Animation& animation : {Theme::spring, Theme::quick}) {
        AnimatedValue value(0.0);
        value.animateTo(100.0, animation, 0.0);
        const double before = value.value(0.1);
        // Both kinds are still moving at 0.1 s. The new motion has to start from the current
        // value, not from 0 or from the old target of 100.
        value.animateTo(-50.0, animation, 0.1);
        EXPECT_NEAR(value.value(0.1), before, 1e-9);
        EXPECT_NEAR(value.value(0.1 + 1e-4), before, 0.5);  // no jump just after the retarget
        EXPECT_EQ(value.value(10.0), -50.0);
    }
}

// Speed is measured as the change over 0.1 ms, just before and just after the new target is set. A
// new target changes the acceleration at once but must not change the speed; the 2 % covers the
// acceleration within that short step.
TEST(AnimatedValue, SpringRetargetKeepsItsSpeed) {
    AnimatedValue value(0.0);
    value.animateTo(1.0, Theme::spring, 0.0);
    const double speed = (value.value(0.05 + 1e-4) - value.value(0.05)) / 1e-4;
    value.animateTo(2.0, Theme::spring, 0.05);
    const double after = (value.value(0.05 + 1e-4) - value.value(0.05)) / 1e-4;
    EXPECT_NEAR(after, speed, std::abs(speed) * 0.02);
}

}  // namespace
}  // namespace corvatune
