#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/Ducker.h"
#include "platform/VirtualTimeline.h"

using namespace corvatune;

namespace {

/// A ducker on a virtual timeline that starts at 0, recording every gain it applies.
struct DuckerRig {
    struct Applied {
        double time;
        float gain;
    };

    explicit DuckerRig(double latency = 0.0) {
        ducker = std::make_unique<Ducker>(*queue, [this](float gain) { applied.push_back({timeline.now(), gain}); });
        ducker->setLatency(latency);
    }

    /// Runs the ticks up to and including the one at `time`.
    void runTo(double time) { timeline.advanceTo(time + 1e-7); }
    bool appliedAt(double time) const {
        return !applied.empty() && std::fabs(applied.back().time - time) < 1e-6;
    }

    VirtualTimeline timeline{0.0};
    std::unique_ptr<DispatchQueue> queue = timeline.makeQueue("ducker");
    std::vector<Applied> applied;
    std::unique_ptr<Ducker> ducker;
};

TEST(Ducker, SingleHitAttacksThenSwellsBackAndParks) {
    struct Case {
        double latency;  // shifts the 2 ms tick grid so the heard time lands on the point
        double heardAfterHit;
        float gain;
        bool applied;
    };
    const Case cases[] = {
        {0.001, -0.001, 1.0f, false},  {0.0, 0.002, 0.8f, true},   {0.001, 0.005, 0.5f, true},
        {0.001, 0.055, 0.75f, true},   {0.001, 0.11, 1.0f, false},  {0.001, 0.13, 1.0f, false},
    };
    const double hitTime = 0.010;
    for (const Case& c : cases) {
        DuckerRig rig(c.latency);
        rig.ducker->add(hitTime, 0.5f);
        rig.ducker->start();
        const double tick = hitTime + c.heardAfterHit - c.latency;
        rig.runTo(tick);
        EXPECT_NEAR(rig.ducker->lastGain(), c.gain, 1e-5f) << "heard at T + " << c.heardAfterHit;
        EXPECT_EQ(rig.appliedAt(tick), c.applied) << "heard at T + " << c.heardAfterHit;
    }
}

TEST(Ducker, ForgetsAnOldHitAndParksUntilTheNextOne) {
    DuckerRig rig;
    rig.ducker->add(0.010, 0.5f);
    rig.ducker->start();
    rig.runTo(0.2);
    EXPECT_TRUE(rig.ducker->pendingHits().empty());
    EXPECT_TRUE(rig.ducker->isParked());
    EXPECT_EQ(rig.timeline.nextDeadline(), TimerSource::kDistantFuture);
    const std::size_t appliedBefore = rig.applied.size();
    rig.runTo(1.0);
    EXPECT_EQ(rig.applied.size(), appliedBefore);  // parked: no ticks, no calls

    rig.ducker->add(1.01, 0.4f);
    EXPECT_TRUE(rig.ducker->isRunning());
    rig.runTo(1.016);
    EXPECT_NEAR(rig.ducker->lastGain(), 1.0f - 0.4f, 1e-3f);
}

// Kicks are registered ahead of time; until the first of them can be heard no tick has anything
// to do, so the timer sleeps on its 2 ms grid until then, and a hit due earlier wakes it.
TEST(Ducker, SleepsUntilTheFirstHitCanBeHeardAndAnEarlierHitWakesIt) {
    DuckerRig rig(0.001);
    rig.ducker->start();
    rig.ducker->add(1.0, 0.5f);
    rig.runTo(0.1);
    EXPECT_TRUE(rig.ducker->isRunning());
    EXPECT_NEAR(rig.timeline.nextDeadline(), 1.0, 1e-9);  // the first tick of its 2 ms grid that hears the hit
    EXPECT_TRUE(rig.applied.empty());

    rig.ducker->add(0.5, 0.4f);
    EXPECT_LE(rig.timeline.nextDeadline(), rig.timeline.now());
    rig.runTo(0.51);
    ASSERT_FALSE(rig.applied.empty());
    const double firstHeard = rig.applied.front().time + 0.001;
    EXPECT_GE(firstHeard, 0.5);                   // not before the hit is heard
    EXPECT_LE(firstHeard, 0.5 + 0.002 + 1e-6);    // and within one tick of it
}

TEST(Ducker, OverlappingHitsTakeTheLowerGain) {
    DuckerRig rig;
    const Ducker::Hit shallow{0.010, 0.3f};
    const Ducker::Hit deep{0.016, 0.6f};
    rig.ducker->add(shallow.time, shallow.depth);
    rig.ducker->add(deep.time, deep.depth);
    rig.ducker->start();
    for (double tick = 0.012; tick < 0.14; tick += 0.002) {
        rig.runTo(tick);
        const float expected = std::min(Ducker::gainOf(shallow, tick - shallow.time, 0.005, 0.1),
                                        Ducker::gainOf(deep, tick - deep.time, 0.005, 0.1));
        EXPECT_NEAR(rig.ducker->lastGain(), expected, 0.0021f) << tick;
        // Just after the deep hit's attack it is near full depth, below the shallow one's 0.7.
        if (std::fabs(tick - 0.022) < 1e-9) {
            EXPECT_LT(rig.ducker->lastGain(), 0.45f);
        }
    }
}

TEST(Ducker, KeepsTheNewest24Hits) {
    DuckerRig rig;
    for (int i = 1; i <= 25; ++i) rig.ducker->add(static_cast<double>(i), 0.5f);
    const std::vector<Ducker::Hit> hits = rig.ducker->pendingHits();
    ASSERT_EQ(hits.size(), 24u);
    EXPECT_EQ(hits.front().time, 2.0);
    EXPECT_EQ(hits.back().time, 25.0);
}

TEST(Ducker, StopWhileDuckedReturnsToUnityOnceAndDropsTheHits) {
    DuckerRig rig;
    rig.ducker->add(0.010, 0.4f);
    rig.ducker->start();
    rig.runTo(0.016);
    ASSERT_NEAR(rig.ducker->lastGain(), 0.6f, 1e-3f);
    const std::size_t appliedBefore = rig.applied.size();
    rig.ducker->stop();
    ASSERT_EQ(rig.applied.size(), appliedBefore + 1);
    EXPECT_EQ(rig.applied.back().gain, 1.0f);
    EXPECT_EQ(rig.ducker->lastGain(), 1.0f);
    EXPECT_TRUE(rig.ducker->pendingHits().empty());
    EXPECT_FALSE(rig.ducker->isRunning());
    rig.runTo(0.5);
    EXPECT_EQ(rig.applied.size(), appliedBefore + 1);
}

TEST(Ducker, StartingTwiceMakesOneTimerThatStopEnds) {
    DuckerRig rig;
    rig.ducker->start();
    rig.ducker->start();
    rig.ducker->stop();
    const std::size_t appliedAfterStop = rig.applied.size();
    // Stopped, a hit is only recorded; a leftover second timer would apply it.
    rig.ducker->add(0.01, 0.5f);
    rig.runTo(0.05);
    EXPECT_EQ(rig.applied.size(), appliedAfterStop);
    EXPECT_EQ(rig.ducker->pendingHits().size(), 1u);
    // Started again while the hit is still young, it applies.
    rig.ducker->start();
    rig.runTo(0.052);
    EXPECT_LT(rig.ducker->lastGain(), 1.0f);
}

TEST(Ducker, LatencyMakesTheDuckStartThatMuchEarlier) {
    const double latency = 0.25 + 0.012;
    DuckerRig rig(latency);
    const double hitTime = 1.0;
    rig.ducker->add(hitTime, 0.5f);
    rig.ducker->start();
    rig.runTo(hitTime - latency - 0.0005);
    EXPECT_EQ(rig.ducker->lastGain(), 1.0f);
    rig.runTo(hitTime - latency + 0.004);
    EXPECT_LT(rig.ducker->lastGain(), 1.0f);
}

}  // namespace
