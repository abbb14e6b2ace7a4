/*
 * Feeds a live state with timed events, metric targets and audio analysis, then reads snapshots at
 * chosen frame times and checks what they show. Events wait in a queue until a frame reaches their
 * time; targets and analysis show from the next frame on, load figures easing towards their target
 * and audio peaks jumping up at once. The tests pass in the frame times themselves, so decay and
 * easing can be held against exact formulas. A frame's gap is measured from the one before, so the
 * reads within a test build on each other and their order matters. The last test runs writers and
 * a reader on separate threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "music/LiveState.h"

using namespace corvatune;

namespace {

// A clock that moves only when a test sets it. Its time is a plain double without a lock, so it
// must not be set while other threads may be reading it.
class ManualClock final : public Clock {
public:
    double now() const override { return now_; }
    void set(double seconds) { now_ = seconds; }

private:
    // Must equal kStart, because the tests count their frame and event times from there.
    double now_ = 100;
};

constexpr double kStart = 100;  // the clock's time when the live state is made

SystemMetrics metricsWith(double cpu, double ramUsed, std::vector<double> cores = {}) {
    SystemMetrics metrics;
    metrics.cpu = cpu;
    metrics.ramUsed = ramUsed;
    metrics.cores = std::move(cores);
    return metrics;
}

// A step carries metrics as well, which is how the per-core tests set the number of cores. The
// last two values are the chord and the idle flag.
VisualEvent step(double time, std::int64_t index, double bpm = 120, SystemMetrics metrics = {}) {
    return VisualEvent{time, VisualEvent::Step{index, 0, bpm, std::move(metrics), "Am", false}};
}

VisualEvent hit(double time, Instrument instrument, std::int64_t stepIndex, float velocity) {
    return VisualEvent{time, VisualEvent::Hit{instrument, stepIndex, velocity}};
}

VisualEvent core(double time, std::int64_t index, float strength) {
    return VisualEvent{time, VisualEvent::Core{index, strength}};
}

std::array<float, LiveSnapshot::kBandCount> bandsOf(float value) {
    std::array<float, LiveSnapshot::kBandCount> bands;
    bands.fill(value);
    return bands;
}

std::array<float, LiveSnapshot::kWavePoints> waveOf(float value) {
    std::array<float, LiveSnapshot::kWavePoints> wave;
    wave.fill(value);
    return wave;
}

class LiveStateTest : public ::testing::Test {
protected:
    // Frames 0.1 s apart until the eased figures have reached their targets.
    LiveSnapshot settle(double& now) {
        LiveSnapshot snap;
        // Each frame closes 1 - exp(-1.4), about 0.75, of the remaining gap. After 40 frames about
        // exp(-56) of it is left, far below the tolerances used. The caller's time moves along, so
        // it can go on from there.
        for (int frame = 0; frame < 40; ++frame) snap = live.readFrame(now += 0.1);
        return snap;
    }

    // Declared before the live state, which is built on it and must be destroyed first.
    ManualClock clock;
    LiveState live{clock};
};

TEST_F(LiveStateTest, FreshStateReadsAsTheDefaultSnapshot) {
    EXPECT_EQ(live.readFrame(kStart), LiveSnapshot());
    EXPECT_EQ(LiveSnapshot().chord, "\xE2\x80\x94");  // one em dash, in UTF-8
}

TEST_F(LiveStateTest, EventsApplyWhenDueAndNotBefore) {
    live.push(step(kStart + 0.5, 4, 97));
    live.push(hit(kStart + 0.5, Instrument::kick, 4, 0.8f));

    // One millisecond before the events' time.
    const LiveSnapshot early = live.readFrame(kStart + 0.499);
    EXPECT_EQ(early.bpm, 0);
    EXPECT_EQ(early.flash[0], 0);

    // An event is due at exactly its own time, and its flash has not yet begun to fade. The grid
    // is indexed by instrument, then by step.
    const LiveSnapshot due = live.readFrame(kStart + 0.5);
    EXPECT_EQ(due.bpm, 97);
    EXPECT_EQ(due.step, 4);
    EXPECT_EQ(due.chord, "Am");
    EXPECT_FLOAT_EQ(due.grid[0][4], 0.8f);
    EXPECT_NEAR(due.flash[0], 0.8, 1e-6);
}

// Events of one instant apply in the order they were pushed, so a step must be pushed ahead of its
// own hits: the other way round it would wipe them from the column.
TEST_F(LiveStateTest, StepClearsItsColumnBeforeTheHitsPushedAfterIt) {
    live.push(step(kStart + 0.1, 3));
    live.push(hit(kStart + 0.1, Instrument::snare, 3, 0.9f));
    live.push(hit(kStart + 0.1, Instrument::snare, 3, 0.4f));  // the louder hit of the step stays
    live.push(hit(kStart + 0.1, Instrument::hat, 5, 0.6f));
    EXPECT_FLOAT_EQ(live.readFrame(kStart + 0.1).grid[2][3], 0.9f);

    // The next bar's step 3 clears only its own column, then its softer hit lands on a clean cell.
    live.push(step(kStart + 0.2, 3));
    live.push(hit(kStart + 0.2, Instrument::snare, 3, 0.5f));
    // A cell keeps its loudest hit, so without the clearing the old 0.9 would still stand here
    // instead of 0.5. The hat in column 5 is untouched by a step at 3.
    const LiveSnapshot snap = live.readFrame(kStart + 0.2);
    EXPECT_FLOAT_EQ(snap.grid[2][3], 0.5f);
    EXPECT_FLOAT_EQ(snap.grid[3][5], 0.6f);
}

TEST_F(LiveStateTest, HitsOutsideTheGridStillFlash) {
    struct Case {
        Instrument instrument;
        std::int64_t step;
    };
    // Three ways to miss the grid: an instrument without a row there, the step just past the last
    // column, 15, and a negative step.
    for (const Case c : {Case{Instrument::pad, 2}, Case{Instrument::keys, 16}, Case{Instrument::kick, -1}}) {
        SCOPED_TRACE(testing::Message() << "instrument " << rawValue(c.instrument) << " step " << c.step);
        LiveState fresh(clock);
        fresh.push(hit(kStart, c.instrument, c.step, 0.7f));
        const LiveSnapshot snap = fresh.readFrame(kStart);
        EXPECT_EQ(snap.grid, LiveSnapshot().grid);
        EXPECT_NEAR(snap.flash[static_cast<std::size_t>(rawValue(c.instrument))], 0.7, 1e-6);
    }
}

// The index is not wrapped into the bar. Were 16 taken as step 0, it would clear the kick that was
// put there first.
TEST_F(LiveStateTest, StepOutsideTheBarMovesTheFiguresButNotTheGrid) {
    live.push(hit(kStart, Instrument::kick, 0, 1));
    live.push(step(kStart, 16, 88));
    const LiveSnapshot snap = live.readFrame(kStart);
    EXPECT_EQ(snap.step, 16);
    EXPECT_EQ(snap.bpm, 88);
    EXPECT_FLOAT_EQ(snap.grid[0][0], 1);
}

TEST_F(LiveStateTest, FlashesDecayWithEachInstrumentsTimeConstant) {
    // In seconds, ordered by the instruments' raw values.
    const std::array<double, 6> tau = {0.22, 0.16, 0.16, 0.07, 0.16, 0.6};
    for (Instrument instrument : kAllInstruments) {
        const auto r = static_cast<std::size_t>(rawValue(instrument));
        // A fresh state for each, since the time constants go down as well as up and a shared one
        // would be read backwards in time.
        LiveState probe(clock);
        probe.push(hit(kStart, instrument, 0, 0.9f));
        // The fade counts from the hit's own time, not from the frame that first applies it: this
        // is the first frame read, yet the flash has already dropped from 0.9 to 0.9/e, about
        // 0.33.
        EXPECT_NEAR(probe.readFrame(kStart + tau[r]).flash[r], 0.9 * std::exp(-1.0), 1e-6) << label(instrument);
    }
}

TEST_F(LiveStateTest, CoreEventGrowsThePerCoreArraysOnDemand) {
    // The step brings ten cores, and that number sets the length of the flashes shown.
    live.push(step(kStart, 0, 120, metricsWith(0, 0, std::vector<double>(10, 0.5))));
    live.push(core(kStart, 7, 0.8f));
    LiveSnapshot snap = live.readFrame(kStart);
    ASSERT_EQ(snap.coreFlash.size(), 10u);  // one entry per shown core, whatever the events
    EXPECT_NEAR(snap.coreFlash[7], 0.8, 1e-6);
    for (std::size_t i : {0u, 6u, 8u, 9u}) EXPECT_EQ(snap.coreFlash[i], 0) << "core " << i;

    snap = live.readFrame(kStart + 0.25);
    // Core flashes fade with a time constant of 0.25 s, so 0.8 has become about 0.29.
    EXPECT_NEAR(snap.coreFlash[7], 0.8 * std::exp(-1.0), 1e-6);

    live.push(core(kStart + 0.3, 2, 0.6f));
    snap = live.readFrame(kStart + 0.3);
    EXPECT_NEAR(snap.coreFlash[2], 0.6, 1e-6);
    EXPECT_GT(snap.coreFlash[7], 0);  // an earlier core keeps its own flash
}

// An index may come in negative or absurdly large. Growing the array to reach the largest one
// could not succeed, so such events must be dropped before any growth.
TEST_F(LiveStateTest, StrayCoreIndicesAreIgnored) {
    live.push(step(kStart, 0, 120, metricsWith(0, 0, {0.1, 0.1})));
    live.push(core(kStart, -1, 1));
    live.push(core(kStart, std::numeric_limits<std::int64_t>::max(), 1));
    const LiveSnapshot snap = live.readFrame(kStart);
    EXPECT_EQ(snap.coreFlash, std::vector<double>(2, 0.0));
}

// Everything that moves with time is set going first: easing metrics, a fading flash, falling
// bands and level. A second frame at the same instant has a gap of zero, so the whole snapshots
// must be equal.
TEST_F(LiveStateTest, SecondSnapshotAtTheSameInstantChangesNothing) {
    live.setTarget(metricsWith(0.8, 0.6, {0.9, 0.1}));
    live.storeAnalysis(bandsOf(0.9f), waveOf(0.2f), 0.7f, 0.7f);
    live.push(hit(kStart + 0.05, Instrument::kick, 1, 1));
    live.readFrame(kStart + 0.05);
    live.clearAudio();  // from here the bands and the level would fall if time passed

    const LiveSnapshot first = live.readFrame(kStart + 0.3);
    const LiveSnapshot second = live.readFrame(kStart + 0.3);
    EXPECT_EQ(first, second);
}

TEST_F(LiveStateTest, EasingMovesAtMostTheLongestFrameGap) {
    struct Case {
        double frameAt;
        double expectedCpu;
    };
    // The longest gap that counts is 0.1 s. A frame an hour late therefore moves the figure by the
    // same 0.75 as one 0.1 s late, rather than jumping to the target.
    const double k = 1 - std::exp(-14 * 0.1);  // about three quarters
    const Case cases[] = {
        {kStart + 1.0 / 60, 1 - std::exp(-14.0 / 60)},
        {kStart + 0.1, k},
        {kStart + 3600, k},  // a frame after a long pause
        {kStart - 5, 0},     // a frame clock behind the last frame counts as no time
    };
    for (const Case& c : cases) {
        LiveState fresh(clock);
        fresh.setTarget(metricsWith(1, 0));
        // The first frame's gap counts from the clock's time when the state was made, here kStart.
        EXPECT_NEAR(fresh.readFrame(c.frameAt).metrics.cpu, c.expectedCpu, 1e-12) << "frame at " << c.frameAt;
    }
}

// Had the NaN been kept as the last frame's time, each later gap would be NaN too. The next frame
// still measures its 0.05 s from kStart, giving about 0.50.
TEST_F(LiveStateTest, FrameTimeThatIsNotANumberDoesNotFreezeLaterFrames) {
    live.setTarget(metricsWith(1, 0));
    live.readFrame(std::numeric_limits<double>::quiet_NaN());
    EXPECT_NEAR(live.readFrame(kStart + 0.05).metrics.cpu, 1 - std::exp(-14 * 0.05), 1e-12);
}

TEST_F(LiveStateTest, NewCoreCountIsTakenOverAtOnceThenEased) {
    live.push(step(kStart + 0.01, 0, 120, metricsWith(0, 0, {0.2, 0.4, 0.6})));
    LiveSnapshot snap = live.readFrame(kStart + 0.01);
    // There are no earlier values to ease from when the number of cores changes, so the new ones
    // show in full after only 0.01 s.
    EXPECT_EQ(snap.metrics.cores, (std::vector<double>{0.2, 0.4, 0.6}));

    live.setTarget(metricsWith(0, 0, {1, 1, 1}));
    snap = live.readFrame(kStart + 0.11);
    const double k = 1 - std::exp(-14 * 0.1);
    // With the count unchanged the cores ease like the cpu: 0.2 goes to about 0.80 and 0.6 to
    // about 0.90.
    EXPECT_NEAR(snap.metrics.cores[0], 0.2 + 0.8 * k, 1e-12);
    EXPECT_NEAR(snap.metrics.cores[2], 0.6 + 0.4 * k, 1e-12);
}

TEST_F(LiveStateTest, MemoryFiguresAreCopiedUneased) {
    SystemMetrics target = metricsWith(0.5, 0.5);
    target.ramUsedGB = 7.5;
    target.ramTotalGB = 16;
    target.ramWiredGB = 2;
    target.ramCompressedGB = 1;
    target.swapUsedGB = 0.5;
    target.pressure = 4;
    live.setTarget(target);
    // After 0.01 s the cpu has covered only about 13 % of its way, so a memory figure that was
    // eased would be far from its target as well.
    const SystemMetrics shown = live.readFrame(kStart + 0.01).metrics;
    EXPECT_EQ(shown.ramUsedGB, 7.5);
    EXPECT_EQ(shown.ramTotalGB, 16);
    EXPECT_EQ(shown.ramWiredGB, 2);
    EXPECT_EQ(shown.ramCompressedGB, 1);
    EXPECT_EQ(shown.swapUsedGB, 0.5);
    EXPECT_EQ(shown.pressure, 4);
    EXPECT_LT(shown.cpu, 0.5);
}

TEST_F(LiveStateTest, OverflowingQueueAppliesEverythingDueAndKeepsTheFuture) {
    // The clock stands between the two groups of events. It decides what an overflow applies,
    // whatever time the frames have reached.
    clock.set(kStart + 50);
    const double past = kStart + 10;
    const double future = kStart + 90;
    for (int i = 0; i < 510; ++i) live.push(step(past, i % 16, 60 + i % 7));
    live.push(step(future, 1, 141));
    live.push(step(future, 2, 142));
    // 512 pending: nothing has been applied yet (this frame is before every event).
    EXPECT_EQ(live.readFrame(kStart).bpm, 0);

    // This push finds the queue full and makes it apply everything due by the clock, the new hit
    // included. The frame read next is still at kStart and could not have applied any of it
    // itself.
    live.push(hit(past, Instrument::hat, 9, 0.5f));  // the 513th
    LiveSnapshot snap = live.readFrame(kStart);
    // The last of the 510 steps wins: 509 % 7 is 5, so 65.
    EXPECT_EQ(snap.bpm, 60 + 509 % 7);
    EXPECT_FLOAT_EQ(snap.grid[3][9], 0.5f);

    snap = live.readFrame(future);
    EXPECT_EQ(snap.bpm, 142);  // the future events stayed queued, in push order
    EXPECT_EQ(snap.step, 2);
}

TEST_F(LiveStateTest, DisabledAnalysisIgnoresStoresAndTheShownFiguresFallToZero) {
    live.storeAnalysis(bandsOf(1), waveOf(0.5f), 1, 1);
    double now = kStart + 0.01;
    // Bands rise to the stored value at once, however short the frame.
    EXPECT_EQ(live.readFrame(now).bands, bandsOf(1));

    live.setAnalysisEnabled(false);
    EXPECT_FALSE(live.isAnalysisEnabled());
    live.storeAnalysis(bandsOf(0.8f), waveOf(0.5f), 0.8f, 0.8f);
    LiveSnapshot snap = live.readFrame(now += 0.05);
    EXPECT_EQ(snap.wave, waveOf(0));
    // The wave drops to zero at once, while bands fall by 2.2 and the level by 2.5 a second: after
    // 0.05 s they stand at 0.89 and 0.875. The 0.8 stored while disabled plays no part.
    EXPECT_NEAR(snap.bands[0], 1 - 2.2 * 0.05, 1e-6);
    EXPECT_NEAR(snap.level, 1 - 2.5 * 0.05, 1e-6);

    while (now < kStart + 0.51) snap = live.readFrame(now += 0.05);
    // Half a second of falling would take 1.1 off the bands and 1.25 off the level, so both stop
    // at zero instead of going negative.
    EXPECT_EQ(snap.bands, bandsOf(0));
    EXPECT_EQ(snap.level, 0);

    live.setAnalysisEnabled(true);
    live.storeAnalysis(bandsOf(0.3f), waveOf(0.1f), 0.2f, 0.4f);
    snap = live.readFrame(now += 0.05);
    EXPECT_EQ(snap.bands, bandsOf(0.3f));
    EXPECT_EQ(snap.wave, waveOf(0.1f));
    EXPECT_FLOAT_EQ(snap.level, 0.2f);
}

// A rise is shown in full within a 0.02 s frame; only a fall has a rate.
TEST_F(LiveStateTest, PeaksJumpUpAtOnce) {
    live.storeAnalysis(bandsOf(0.2f), waveOf(0), 0.2f, 0.2f);
    live.readFrame(kStart + 0.02);
    live.storeAnalysis(bandsOf(0.9f), waveOf(0), 0.9f, 0.9f);
    const LiveSnapshot snap = live.readFrame(kStart + 0.04);
    EXPECT_EQ(snap.bands, bandsOf(0.9f));
    EXPECT_FLOAT_EQ(snap.level, 0.9f);
}

TEST_F(LiveStateTest, LoadFoldsCpuAndMemoryIntoOneFigure) {
    struct Case {
        double cpu, ramUsed, load;
    };
    // The figures fit 0.7 of the cpu plus 0.3 of the memory, where memory counts from 0 at 0.3 to
    // 1 at 0.95 and is clamped outside that. With 0.625 it is halfway, giving 0.15; with 0.1 it
    // adds nothing, leaving 0.7 * 0.4 = 0.28.
    const Case cases[] = {{0.5, 0.95, 0.65}, {0.5, 0.3, 0.35}, {0.4, 0.1, 0.28}, {1, 1, 1}, {0, 0.625, 0.15}};
    for (const Case& c : cases) {
        LiveState fresh(clock);
        fresh.setTarget(metricsWith(c.cpu, c.ramUsed));
        double now = kStart;
        LiveSnapshot snap;
        for (int frame = 0; frame < 40; ++frame) snap = fresh.readFrame(now += 0.1);
        EXPECT_NEAR(snap.load, c.load, 1e-9) << "cpu " << c.cpu << " ram " << c.ramUsed;
    }
}

TEST_F(LiveStateTest, HistoriesRollAtTheirOwnPace) {
    live.setTarget(metricsWith(0.6, 0.4));
    live.storeAnalysis(bandsOf(0), waveOf(0), 0.5f, 1.5f);  // the history caps the level at 1
    double now = kStart;
    const LiveSnapshot snap = settle(now);  // 4 s of frames, 0.1 s apart

    // A frame 0.1 s apart passes the 0.045 s level interval every time, the 0.25 s metric interval
    // every third frame.
    const auto levelEntries = std::count(snap.levelHistory.begin(), snap.levelHistory.end(), 1.0f);
    // One entry for each of the 40 frames, too few to fill the history, so its front still holds
    // the initial zero.
    EXPECT_EQ(levelEntries, 40);
    EXPECT_EQ(snap.levelHistory.front(), 0);  // oldest first
    const auto cpuEntries = std::count_if(snap.cpuHistory.begin(), snap.cpuHistory.end(), [](float v) { return v > 0; });
    // The first frame makes an entry and then every third one does: frames 1, 4, 7 and so on to
    // 40, which is 14.
    EXPECT_EQ(cpuEntries, 14);
    EXPECT_NEAR(snap.cpuHistory.back(), 0.6, 1e-6);
    EXPECT_NEAR(snap.ramHistory.back(), 0.4, 1e-6);
    EXPECT_TRUE(std::is_sorted(snap.cpuHistory.begin(), snap.cpuHistory.end()));  // eased upward over time
}

TEST_F(LiveStateTest, ResetClearsTheStepVisualsButNotTheirTimes) {
    live.push(VisualEvent{kStart, VisualEvent::Step{2, 0, 110, metricsWith(0.3, 0.3, {0, 0}), "Dm", true}});
    live.push(hit(kStart, Instrument::bass, 2, 1));
    live.push(core(kStart, 1, 1));
    live.push(step(kStart + 1, 3, 150));  // pending, dropped by the reset
    live.storeAnalysis(bandsOf(0.5f), waveOf(0), 0, 0);
    // This read applies the events due at kStart, so that the reset has something to clear; the
    // step a second later stays queued.
    ASSERT_TRUE(live.readFrame(kStart).idle);

    live.reset();
    // Read past the time of the dropped step, which would have shown 150 here had it survived.
    const LiveSnapshot snap = live.readFrame(kStart + 2);
    EXPECT_FALSE(snap.idle);
    EXPECT_EQ(snap.grid, LiveSnapshot().grid);
    // Exactly zero, which fading alone would not give: after 2 s a bass flash still has exp(-12.5)
    // of its strength left.
    EXPECT_EQ(snap.flash[1], 0);
    EXPECT_EQ(snap.coreFlash, std::vector<double>(2, 0.0));
    EXPECT_EQ(snap.bpm, 110);  // the pending step never arrives
    EXPECT_EQ(snap.chord, "Dm");
    // The reset leaves the audio analysis alone; clearAudio is what silences that.
    EXPECT_EQ(snap.bands, bandsOf(0.5f));
}

TEST_F(LiveStateTest, ClearAudioSilencesTheTapFiguresAndLetsTheShownOnesFall) {
    live.storeAnalysis(bandsOf(0.6f), waveOf(0.3f), 0.6f, 0.6f);
    live.readFrame(kStart + 0.01);
    live.clearAudio();
    EXPECT_TRUE(live.isAnalysisEnabled());
    // Over 0.1 s the bands fall by 0.22 to 0.38 and the level by 0.25 to 0.35, the same rates as
    // when analysis is switched off, though here it stays enabled.
    const LiveSnapshot snap = live.readFrame(kStart + 0.11);
    EXPECT_EQ(snap.wave, waveOf(0));
    EXPECT_NEAR(snap.bands[10], 0.6 - 0.22, 1e-6);
    EXPECT_NEAR(snap.level, 0.6 - 0.25, 1e-6);
}

TEST_F(LiveStateTest, FrameLockGivesTheTwoStepsSeparately) {
    live.push(step(kStart + 0.2, 5, 101));
    {
        // The braces end the lock's life before the next push, which comes from the same thread.
        LiveState::FrameLock frame = live.lockForFrame();
        // Due events must be applied before the snapshot is made, or it would still show the state
        // before the step.
        frame.applyDueEvents(kStart + 0.2);
        EXPECT_EQ(frame.makeSnapshot(kStart + 0.2).bpm, 101);
    }
    live.push(step(kStart + 0.3, 6, 102));  // the lock is free again
    EXPECT_EQ(live.readFrame(kStart + 0.3).step, 6);
}

// Sequencer, tap and frame threads at once; meaningful chiefly under ThreadSanitizer.
TEST(LiveStateThreads, ConcurrentWritersAndReaderKeepTheStateConsistent) {
    ManualClock clock;
    LiveState live(clock);
    // Set before the threads start, and later than the last event at about 3 s.
    clock.set(kStart + 10);  // an overflowing queue drains completely
    std::atomic<bool> done{false};
    std::thread sequencer([&] {
        for (int i = 0; i < 3000; ++i) {
            // Events and frames cover the same 3 s, so some fall due while others are still being
            // pushed.
            live.push(step(kStart + i * 0.001, i % 16, 120, metricsWith(0.5, 0.5, {0.1, 0.2})));
            live.push(hit(kStart + i * 0.001, Instrument::kick, i % 16, 0.5f));
            live.push(core(kStart + i * 0.001, i % 4, 0.5f));
        }
    });
    std::thread tap([&] {
        while (!done) live.storeAnalysis(bandsOf(0.5f), waveOf(0.1f), 0.5f, 0.5f);
    });
    bool consistent = true;
    for (int frame = 0; frame < 3000; ++frame) {
        const LiveSnapshot snap = live.readFrame(kStart + frame * 0.001);
        // Each snapshot must have one flash per core. A reader that saw a step half applied could
        // find the two lengths apart.
        consistent = consistent && snap.coreFlash.size() == snap.metrics.cores.size();
    }
    // The sequencer is joined first, so the tap keeps storing for as long as events are pushed.
    // Only then is it told to stop, without which its join would never return.
    sequencer.join();
    done = true;
    tap.join();
    EXPECT_TRUE(consistent);
    // A last frame after every event's time applies whatever is still queued.
    EXPECT_EQ(live.readFrame(kStart + 10).bpm, 120);
}

}  // namespace
