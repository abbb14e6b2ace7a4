// Transport, recovery, sleep and wake, and the idle fader, on virtual time.

#include <gtest/gtest.h>

#include <cmath>

#include "ConductorRig.h"

using namespace corvatune;
using namespace corvatune::testing;

TEST(ConductorTransport, PlayTwiceStartsOnceAndReportsBoth) {
    ConductorRig rig;
    rig.play(true);
    // The first play took command 1, so this one is command 2, the number the second report must
    // carry.
    rig.conductor->setPlaying(true, ++rig.command);
    rig.run(0.5);
    EXPECT_EQ(rig.synth.engineStarts, 1);
    EXPECT_EQ(rig.synth.playerStarts, 1);
    ASSERT_EQ(rig.reports.size(), 2u);
    EXPECT_TRUE(rig.reports[0].playing && rig.reports[1].playing);
    EXPECT_EQ(rig.reports[1].command, 2);
    EXPECT_FALSE(rig.reports[1].error.has_value());
    EXPECT_FALSE(rig.synth.hits.empty());
}

TEST(ConductorTransport, StartFailureOnPlayIsOneReportWithTheReason) {
    ConductorRig rig;
    // One scripted error only: a second startEngine would succeed and lead to hits, so the empty
    // hit list below also shows that a failed play is not retried.
    rig.synth.startErrors = {"Device unavailable"};
    rig.play(true);
    rig.run(2.0);
    ASSERT_EQ(rig.reports.size(), 1u);
    EXPECT_FALSE(rig.reports[0].playing);
    EXPECT_EQ(rig.reports[0].error, "Audio engine failed to start: Device unavailable");
    EXPECT_TRUE(rig.synth.hits.empty());
}

TEST(ConductorTransport, FirstStepStartsAfterTheEngineSettles) {
    ConductorRig rig;
    rig.play(true);
    rig.run(1.0);
    ASSERT_FALSE(rig.synth.hits.empty());
    // The engine started at 1000 s: no step before 0.25 s later, the first one a kick on step 0.
    EXPECT_EQ(rig.synth.hits.front().voice, Voice::kick);
    EXPECT_DOUBLE_EQ(rig.synth.hits.front().time, 1000.25);
}

TEST(ConductorTransport, StopDuringRecoveryCancelsTheRetry) {
    ConductorRig rig;
    // The engine itself starts but its players refuse, so the play is reported as playing while a
    // recovery is pending.
    rig.synth.playersStart = false;
    rig.play(true);
    rig.run(0.05);  // before the first retry at 0.15 s
    rig.play(false);
    rig.run(5.0);
    EXPECT_EQ(rig.synth.engineStarts, 1) << "no retry may run after the stop";
    ASSERT_EQ(rig.reports.size(), 2u);
    EXPECT_TRUE(rig.reports[0].playing);
    EXPECT_FALSE(rig.reports[1].playing);
    EXPECT_EQ(rig.reports[1].command, 2);
}

TEST(ConductorTransport, TwentyFailedRecoveriesStopWithTheMessage) {
    struct Case {
        std::string startError;
        std::string message;
    };
    // The two cases fail at different points. With a text, startEngine itself fails and gives the
    // reason; with an empty string it succeeds, and the refusal comes from startPlayers, which has
    // no reason to pass on.
    const Case cases[] = {
        {"Device unavailable", "Audio engine failed to start: Device unavailable"},
        {"", "Audio engine failed to start: no audio output is available."},
    };
    for (const Case& c : cases) {
        ConductorRig rig;
        rig.play(true);
        rig.run(1.0);
        ASSERT_EQ(rig.synth.playerStarts, 1);
        // The output goes away and never comes back.
        rig.synth.running = false;
        rig.synth.playersStart = false;
        // Far more entries than the twenty attempts use up, because an empty queue means success
        // and would let the engine start in the first case.
        rig.synth.startErrors.assign(100, c.startError);
        // startCalls counts every attempt, even one that fails or finds the engine running;
        // engineStarts would miss those.
        const int callsBefore = rig.synth.startCalls;
        rig.synth.onConfigurationChange();
        // By 9 s eighteen attempts have run, the last at 0.15 + 17 × 0.5 = 8.65 s, so two are
        // still to come.
        rig.run(9.0);
        EXPECT_EQ(rig.reports.size(), 1u) << "still retrying after 9 s";
        rig.run(3.0);  // 0.15 + 19 × 0.5 s ≈ 9.65 s
        ASSERT_EQ(rig.reports.size(), 2u);
        EXPECT_FALSE(rig.reports[1].playing);
        // Nobody pressed stop, so the report of giving up carries the number of the play it ends.
        EXPECT_EQ(rig.reports[1].command, 1);
        EXPECT_EQ(rig.reports[1].error, c.message);
        EXPECT_EQ(rig.synth.startCalls - callsBefore, 20);
        rig.run(5.0);
        EXPECT_EQ(rig.synth.startCalls - callsBefore, 20) << "no retry after giving up";
    }
}

TEST(ConductorTransport, RecoveryAfterAConfigurationChangeResumesTheMusic) {
    ConductorRig rig;
    rig.play(true);
    rig.run(1.0);
    // Clearing the flag makes the output look lost, but the conductor is told only by the
    // callback. No start error is scripted, so the first retry succeeds.
    rig.synth.running = false;
    rig.synth.onConfigurationChange();
    rig.run(0.1);
    // Taken 0.1 s into the outage, before the retry, so that hits beyond this count come from
    // after the recovery or just before it.
    const std::size_t hitsDuringOutage = rig.synth.hits.size();
    rig.run(0.1);  // retry at 0.15 s
    EXPECT_EQ(rig.synth.engineStarts, 2);
    rig.run(1.0);
    EXPECT_GT(rig.synth.hits.size(), hitsDuringOutage);
    EXPECT_EQ(rig.reports.size(), 1u) << "a recovery that succeeds tells the user nothing";
}

TEST(ConductorTransport, SleepWhilePausedSchedulesNoRecovery) {
    ConductorRig rig;
    rig.conductor->systemWillSleep();
    rig.run(1.0);
    rig.conductor->systemDidWake();
    // Long enough to outlast the ten-second recovery that a sleep during play would leave behind.
    rig.run(15.0);
    EXPECT_EQ(rig.synth.engineStarts, 0);
    EXPECT_TRUE(rig.reports.empty());
}

TEST(ConductorTransport, WakeSupersedesTheTenSecondRecoveryOfSleep) {
    ConductorRig rig;
    rig.play(true);
    rig.run(1.0);
    rig.conductor->systemWillSleep();
    rig.run(2.0);
    EXPECT_EQ(rig.synth.engineStarts, 1);
    // Only 2.6 s will have passed since the sleep when the starts are counted again, so the second
    // start is the wake's and not the ten-second recovery's. The synth counts a start only if it
    // was not running, so the sleep must have halted the engine too.
    rig.conductor->systemDidWake();
    rig.run(0.6);
    EXPECT_EQ(rig.synth.engineStarts, 2);
}

TEST(ConductorTransport, EnginePausesAMinuteAfterStopUnlessPlayResumes) {
    ConductorRig rig;
    rig.play(true);
    rig.run(1.0);
    rig.play(false);
    // The synth's silence stays at 0 here, as if the tails never died, so only the minute's limit
    // can pause the engine: not yet at 59 s, done by 61 s.
    rig.run(59.0);
    EXPECT_TRUE(rig.synth.running);
    rig.run(2.0);
    EXPECT_FALSE(rig.synth.running);

    ConductorRig resumed;
    resumed.play(true);
    resumed.run(1.0);
    resumed.play(false);
    resumed.run(30.0);
    resumed.play(true);
    // Stopped at 1 s and resumed at 31 s, the rig now runs to 71 s, past the 61 s at which the
    // first stop's pause would have fallen.
    resumed.run(40.0);
    EXPECT_TRUE(resumed.synth.running);
}

TEST(ConductorTransport, EnginePausesOnceTheMusicHasDiedAwayAndPlayResumesIt) {
    ConductorRig rig;
    rig.play(true);
    rig.run(1.0);
    rig.synth.silence = 5.0;  // every instrument muted: silent, but playing
    rig.run(1.0);
    EXPECT_TRUE(rig.synth.running) << "a silent bar while playing is still music";

    rig.play(false);
    rig.synth.silence = 0.0;  // the tails ring on
    rig.run(3.0);
    EXPECT_TRUE(rig.synth.running);
    rig.synth.silence = 0.49;
    rig.run(1.0);
    EXPECT_TRUE(rig.synth.running) << "less than half a second of silence may still be in the stream";
    rig.synth.silence = 0.5;
    rig.run(0.15);  // one tick of the slow timer
    EXPECT_FALSE(rig.synth.running);
    EXPECT_EQ(rig.synth.enginePauses, 1);
    EXPECT_EQ(rig.synth.playerStops, 1) << "the players stopped when the music did, once";

    // Carries the clock past a full minute since the stop. pauseEngine counts each call, even on a
    // paused engine, so a second one would show.
    rig.run(60.0);
    EXPECT_EQ(rig.synth.enginePauses, 1) << "the minute's pause finds the engine paused already";
    rig.synth.silence = 0.0;
    const std::size_t hits = rig.synth.hits.size();
    rig.play(true);
    rig.run(1.0);
    EXPECT_EQ(rig.synth.engineStarts, 2);
    EXPECT_GT(rig.synth.hits.size(), hits);
    // Play, stop and play again: pausing the engine in between is not reported.
    ASSERT_EQ(rig.reports.size(), 3u);
    EXPECT_TRUE(rig.reports.back().playing);
    EXPECT_FALSE(rig.reports.back().error.has_value());
}

TEST(ConductorTransport, PausedItReadsTheFiguresOnlyWhileSomeoneWatches) {
    ConductorRig rig;
    int samples = 0;
    rig.script = [&](int) {
        ++samples;
        return rig.figures;
    };
    rig.run(1.0);
    EXPECT_GE(samples, 7) << "a paused, shown window eases toward the machine's figures";

    rig.live.setAnalysisEnabled(false);
    // Gives the conductor a tick to notice the change before the count is taken as the baseline.
    rig.run(0.15);
    const int hidden = samples;
    rig.run(10.0);
    EXPECT_EQ(samples, hidden) << "nothing is shown, so nothing is read";

    rig.live.setAnalysisEnabled(true);
    rig.run(0.15);
    EXPECT_GT(samples, hidden) << "shown again, the figures follow within a tick";
}

TEST(ConductorTransport, ShutDownFadesTheVolumeInSixStepsThenStops) {
    ConductorRig rig;
    rig.play(true);
    rig.run(1.0);
    // Set directly rather than through setVolume, so this value is not among the recorded writes.
    // From 0.6, six equal steps are 0.1 each.
    rig.synth.masterVolume = 0.6f;
    rig.conductor->shutDown();
    const std::vector<float> expected = {0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f};
    // No virtual time is run before these checks, so the whole fade and the stop must be done when
    // shutDown returns.
    ASSERT_EQ(rig.synth.volumeWrites.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(rig.synth.volumeWrites[i], expected[i], 1e-6);
    EXPECT_FALSE(rig.synth.running);
    const std::size_t hits = rig.synth.hits.size();
    rig.run(2.0);
    EXPECT_EQ(rig.synth.hits.size(), hits) << "no step after shut-down";
}

TEST(ConductorIdleFader, FadesToMinus26dBInFourSecondsAndBackInAFraction) {
    ConductorRig rig;
    rig.figures.externalCPU = 0.01;  // a quiet machine: idle after 3 s of calm
    rig.play(true);
    rig.run(3.5);
    ASSERT_FALSE(rig.synth.idleGains.empty());
    EXPECT_EQ(rig.synth.idleGains.front(), 1.0f);
    // Cleared so that the last gain read below comes from the new stretch of time.
    rig.synth.idleGains.clear();
    // This reaches 7.6 s, past the 3 s of calm plus the 4 s fade. The floor of -26 dB is a gain of
    // about 0.05.
    rig.run(4.1);
    ASSERT_FALSE(rig.synth.idleGains.empty());
    EXPECT_NEAR(rig.synth.idleGains.back(), std::pow(10.0, -26.0 / 20.0), 1e-6);

    rig.figures.externalCPU = 0.5;  // activity returns
    rig.synth.idleGains.clear();
    // Half of the 0.6 s fade-in, so the gain is still on its way; the next 0.5 s takes it past the
    // end, where it must be exactly 1.
    rig.run(0.3);
    ASSERT_FALSE(rig.synth.idleGains.empty());
    EXPECT_LT(rig.synth.idleGains.back(), 1.0f) << "the fade-in takes 0.6 s, not one tick";
    rig.run(0.5);
    EXPECT_EQ(rig.synth.idleGains.back(), 1.0f);
}
