// CPU figures of the system monitor over a /proc/stat the test rewrites between samples.

#include <cstdint>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FakeMachine.h"
#include "sensing/SystemMonitor.h"

namespace corvatune {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using testing::FakeMachine;
using Cpu = FakeMachine::Cpu;

// Drives one system monitor through a fake machine: a test writes tick counters, moves the uptime,
// calls sampleCPU and compares the load fractions. A Cpu pair holds busy ticks, then idle ticks,
// both counted up from an earlier point, so loads come from differences between two samples. Call
// start before sampleAt, which dereferences the monitor. The same metrics member goes into each
// sample, which is how figures the monitor leaves alone stay visible in later results.
class SystemMonitorCpuTest : public ::testing::Test {
protected:
    // Starts the monitor with a first sample of `cpus` at uptime `time`.
    void start(const std::vector<Cpu>& cpus, double time = 100) {
        machine.writeTicks(cpus);
        machine.uptime = time;
        // A new monitor forgets earlier samples, so a test may call start again with the clock set
        // back; metrics is not reset.
        monitor = std::make_unique<SystemMonitor>(machine.queries());
        sampleAt(time);
    }

    SystemMetrics sampleAt(double time) {
        machine.uptime = time;
        monitor->sampleCPU(metrics);
        return metrics;
    }

    SystemMetrics sampleAt(double time, const std::vector<Cpu>& cpus) {
        machine.writeTicks(cpus);
        return sampleAt(time);
    }

    FakeMachine machine;
    std::unique_ptr<SystemMonitor> monitor;
    SystemMetrics metrics;
};

TEST_F(SystemMonitorCpuTest, FirstSampleHasNoLoadsYet) {
    start({{500, 500}, {100, 900}});
    EXPECT_TRUE(metrics.cores.empty());
    EXPECT_EQ(metrics.cpu, 0);
    EXPECT_EQ(metrics.externalCPU, 0);
}

TEST_F(SystemMonitorCpuTest, LoadsAreBusyOverTotalTicksPerCpuAndOverall) {
    start({{1000, 1000}, {2000, 2000}});
    // The first CPU gains 30 busy and 70 idle ticks, so 30 / 100. The second gains none, and its 0
    // / 0 must come out as 0; it adds nothing to the overall sums either.
    const SystemMetrics result = sampleAt(100.4, {{1030, 1070}, {2000, 2000}});
    EXPECT_THAT(result.cores, ElementsAre(DoubleNear(0.3, 1e-12), 0.0));
    EXPECT_NEAR(result.cpu, 0.3, 1e-12);
}

TEST_F(SystemMonitorCpuTest, SamplingCpuLeavesTheMemoryFieldsAlone) {
    metrics.ramUsed = 0.7;
    metrics.pressure = 4;
    // start already takes a sample, so the memory fields are set before it to cover the first
    // sample as well.
    start({{0, 0}});
    sampleAt(100.4, {{50, 50}});
    EXPECT_EQ(metrics.ramUsed, 0.7);
    EXPECT_EQ(metrics.pressure, 4);
}

TEST_F(SystemMonitorCpuTest, ExternalLoadSubtractsTheProgramsOwnShareOfAllCpus) {
    struct Case {
        std::uint64_t busyPerCpu;
        double expectedExternal;
    };
    // 0.2 s of own CPU time over a 0.4 s window on 4 CPUs is a share of 0.125.
    for (const Case& c : {Case{10, 0.0}, Case{50, 0.375}}) {
        SCOPED_TRACE(c.busyPerCpu);
        start(std::vector<Cpu>(4, {0, 0}));
        machine.ownCpuNanos = 200'000'000;
        // With 50 busy ticks of 100 on each CPU the load is 0.5, less 0.125 gives 0.375. With 10
        // the difference is 0.1 − 0.125, below zero, and is held at 0.
        const SystemMetrics result = sampleAt(100.4, std::vector<Cpu>(4, {c.busyPerCpu, 100 - c.busyPerCpu}));
        EXPECT_NEAR(result.externalCPU, c.expectedExternal, 1e-12);
        // The next start must take its first sample at zero own time. Left at 200'000'000, the
        // second case would see no own time pass and get 0.5.
        machine.ownCpuNanos = 0;
    }
}

TEST_F(SystemMonitorCpuTest, ReferenceIsTheNewestSampleAtLeastAWindowOld) {
    start({{0, 0}});
    sampleAt(100.1, {{10, 90}});
    // At 100.45 the samples are 0.45, 0.35 and 0.25 s old: the last is too young to serve as
    // reference, and the middle one is the newest that is old enough.
    sampleAt(100.2, {{20, 180}});
    // Against 100.1 the load is 50 / 200; against 100.0 it would be 0.2, against 100.2 0.4.
    EXPECT_NEAR(sampleAt(100.45, {{60, 240}}).cpu, 0.25, 1e-12);
}

TEST_F(SystemMonitorCpuTest, SampleAfterALongGapKeepsThePreviousFigures) {
    start({{0, 0}});
    sampleAt(100.4, {{25, 75}});
    // Measured across the 2.5 s gap the load would be 975 / 1000; the 0.25 from before has to
    // stand instead.
    const SystemMetrics result = sampleAt(102.9, {{1000, 100}});
    EXPECT_NEAR(result.cpu, 0.25, 1e-12);
    // The gap's sample is the new reference.
    EXPECT_NEAR(sampleAt(103.3, {{1090, 110}}).cpu, 0.9, 1e-12);
}

TEST_F(SystemMonitorCpuTest, CountersWrapAroundInUnsignedArithmetic) {
    constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
    start({{kTop - 9, kTop - 49}});  // 10 and 50 ticks below the wrap
    // Modulo 2^64 the busy count moves by 10 + 20 = 30 and the idle count by 50 + 20 = 70, hence
    // 30 / 100.
    EXPECT_THAT(sampleAt(100.4, {{20, 20}}).cores, ElementsAre(DoubleNear(0.3, 1e-12)));
}

TEST_F(SystemMonitorCpuTest, CountersGoingBackwardsGiveNoLoadInsteadOfAFullOne) {
    start({{5000, 5000}, {100, 100}});
    const SystemMetrics result = sampleAt(100.4, {{10, 20}, {130, 170}});
    EXPECT_THAT(result.cores, ElementsAre(0.0, DoubleNear(0.3, 1e-12)));
    EXPECT_NEAR(result.cpu, 0.3, 1e-12);  // the restarted CPU counts in neither sum
}

TEST_F(SystemMonitorCpuTest, IdleTimeGoingBackwardsIsARestartToo) {
    start({{100, 5000}});
    // Busy ticks rise by a plausible 50 while idle ones fall by 1000, so checking the busy counter
    // alone would not notice the restart.
    EXPECT_THAT(sampleAt(100.4, {{150, 4000}}).cores, ElementsAre(0.0));
}

TEST_F(SystemMonitorCpuTest, ChangedCpuCountKeepsTheFiguresUntilAWindowHasTheNewCount) {
    start({{0, 0}, {0, 0}});
    sampleAt(100.4, {{50, 50}, {50, 50}});
    const std::vector<Cpu> three = {{100, 100}, {100, 100}, {0, 0}};
    EXPECT_THAT(sampleAt(100.8, three).cores, ElementsAre(0.5, 0.5));
    // The reference is now the three-CPU sample at 100.8: 90 / 100, 10 / 100 and 100 / 100 ticks.
    const SystemMetrics result = sampleAt(101.2, {{190, 110}, {110, 190}, {100, 0}});
    EXPECT_THAT(result.cores, ElementsAre(DoubleNear(0.9, 1e-12), DoubleNear(0.1, 1e-12), 1.0));
}

TEST_F(SystemMonitorCpuTest, CpusAreKeyedByTheirNumberWhenOneGoesOffline) {
    // Set up by hand because start takes a plain list, which cannot leave out a CPU number.
    machine.writeNumberedTicks({{0, {0, 0}}, {1, {0, 0}}, {2, {0, 0}}});
    monitor = std::make_unique<SystemMonitor>(machine.queries());
    sampleAt(100);
    machine.writeNumberedTicks({{0, {20, 80}}, {2, {70, 30}}});
    const SystemMetrics result = sampleAt(100.4);
    // cpu2 keeps its place and its own counters; the offline cpu1 shows no load.
    EXPECT_THAT(result.cores, ElementsAre(DoubleNear(0.2, 1e-12), 0.0, DoubleNear(0.7, 1e-12)));
    // 20 + 70 busy ticks out of 200 on the two CPUs still present; an idle cpu1 with 100 ticks of
    // its own would pull this down to 0.3.
    EXPECT_NEAR(result.cpu, 0.45, 1e-12);
}

TEST_F(SystemMonitorCpuTest, UnreadableCountersKeepTheLastFiguresAndAddNoSample) {
    start({{0, 0}});
    sampleAt(100.4, {{40, 60}});
    machine.write("proc/stat", "not the kernel's statistics\n");
    EXPECT_THAT(sampleAt(100.8).cores, ElementsAre(DoubleNear(0.4, 1e-12)));
    // The reference is still the sample at 100.4, so the load is 100 / 200.
    EXPECT_NEAR(sampleAt(101.1, {{140, 160}}).cpu, 0.5, 1e-12);
}

}  // namespace
}  // namespace corvatune
