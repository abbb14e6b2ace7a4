// Idle detection with its hysteresis between 5 % and 8 % of foreign load.

#include <gtest/gtest.h>

#include "sensing/IdleDetector.h"

namespace corvatune {
namespace {

struct Step {
    double time;
    double load;
    double busiestCore;
    bool idle;
};

// One detector carries its state through the steps, so their times must rise.
void play(const std::vector<Step>& steps) {
    IdleDetector detector;
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "t = " << step.time << ", load " << step.load);
        EXPECT_EQ(detector.update(step.load, step.busiestCore, step.time), step.idle);
        EXPECT_EQ(detector.isIdle, step.idle);
    }
}

TEST(IdleDetectorTest, IdleAfterThreeCalmSecondsAndStaysIdleInTheBand) {
    play({{0, 0.04, 0, false}, {1, 0.04, 0, false}, {2, 0.04, 0, false}, {3, 0.04, 0, true},
          {4, 0.06, 0, true}, {5, 0.09, 0, false}});
}

// The 0.06 at second 1 discards the calm begun at 0. It starts again at 2, so 4.9 is still too
// early and 5 is idle.
TEST(IdleDetectorTest, TheBandResetsACalmThatIsNotYetIdle) {
    play({{0, 0.04, 0, false}, {1, 0.06, 0, false}, {2, 0.04, 0, false}, {4.9, 0.04, 0, false},
          {5, 0.04, 0, true}});
}

TEST(IdleDetectorTest, ABusyMelodyCoreIsNeverIdle) {
    play({{0, 0, 0.61, false}, {3, 0, 0.61, false}, {6, 0, 0.61, false}});
}

// A core at exactly 0.6 still counts as calm. The 0.7 at 3.5 ends idle, and the new calm runs from
// the next quiet step, at 4, to 7.
TEST(IdleDetectorTest, ABusyCoreEndsIdleAndStartsTheCalmAgain) {
    play({{0, 0.01, 0.6, false}, {3, 0.01, 0.6, true}, {3.5, 0.01, 0.7, false}, {4, 0.01, 0, false},
          {6.9, 0.01, 0, false}, {7, 0.01, 0, true}});
}

}  // namespace
}  // namespace corvatune
