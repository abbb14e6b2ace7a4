// Memory figures, pressure and page-fault activity of the system monitor, from saved /proc files.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "FakeMachine.h"
#include "sensing/SystemMonitor.h"

namespace corvatune {
namespace {

using testing::FakeMachine;

// Runs sampleMemory over saved /proc trees or a fake machine and compares the figures with
// hand-worked ones. Most tests hand in metrics with preset values, which tell a field the monitor
// left alone from one it wrote. Those on saved trees use a new monitor for each sample, so their
// fault activity stays 0. The fault tests at the end keep one monitor over several samples, since
// a rate needs an earlier count and time.
std::string fixture(const std::string& name) { return std::string(CORVATUNE_SENSING_FIXTURES) + "/" + name; }

// Takes the metrics by value and returns them after one sample, so the caller's presets stay
// unchanged for comparison. The monitor ends with the call and carries nothing over to the next.
SystemMetrics sampleFixture(const std::string& name, SystemMetrics metrics = {}) {
    SystemMonitor monitor(std::make_unique<LinuxSystemQueries>(fixture(name)));
    monitor.sampleMemory(metrics);
    return metrics;
}

TEST(SystemMonitorMemoryTest, FiguresFromMeminfoAndZram) {
    const SystemMetrics m = sampleFixture("desktop");
    EXPECT_DOUBLE_EQ(m.ramTotalGB, 16);
    EXPECT_DOUBLE_EQ(m.ramUsedGB, 4);  // MemTotal − MemAvailable
    // A fraction of the total, 4 / 16, not a percentage.
    EXPECT_DOUBLE_EQ(m.ramUsed, 0.25);
    EXPECT_DOUBLE_EQ(m.ramWiredGB, 0.25);       // Mlocked + KernelStack + PageTables + SUnreclaim
    EXPECT_DOUBLE_EQ(m.ramCompressedGB, 0.5);   // Zswap plus zram's memory in use
    EXPECT_DOUBLE_EQ(m.swapUsedGB, 1);
    EXPECT_EQ(m.pressure, 1);
    EXPECT_EQ(m.memActivity, 0);  // the first sample only records the fault counter
}

TEST(SystemMonitorMemoryTest, FiguresFromASavedDebianMachine) {
    const SystemMetrics m = sampleFixture("debian-vm");
    // The file counts in units of 1024 bytes, so dividing by 2^20 gives GiB: about 23.54 here.
    EXPECT_NEAR(m.ramTotalGB, 24683540.0 / (1 << 20), 1e-9);
    EXPECT_NEAR(m.ramUsedGB, (24683540.0 - 24074672.0) / (1 << 20), 1e-9);
    EXPECT_NEAR(m.ramWiredGB, (16160.0 + 2320 + 3756 + 25400) / (1 << 20), 1e-9);
    EXPECT_EQ(m.ramCompressedGB, 0);
    EXPECT_EQ(m.swapUsedGB, 0);
}

TEST(SystemMonitorMemoryTest, SamplingMemoryLeavesTheCpuFieldsAlone) {
    SystemMetrics before;
    before.cpu = 0.6;
    before.cores = {0.1, 0.9};
    const SystemMetrics m = sampleFixture("desktop", before);
    EXPECT_EQ(m.cpu, 0.6);
    EXPECT_EQ(m.cores, before.cores);
}

TEST(SystemMonitorMemoryTest, PressureLevelFromTenSecondAverages) {
    struct Case {
        const char* fixture;
        int level;
    };
    for (const Case& c : {Case{"pressure/normal", 1}, Case{"pressure/warning", 2}, Case{"pressure/critical", 4}}) {
        SCOPED_TRACE(c.fixture);
        SystemMetrics preset;
        // 3 is none of the expected levels, so a monitor that left the field untouched would fail
        // in each case.
        preset.pressure = 3;
        EXPECT_EQ(sampleFixture(c.fixture, preset).pressure, c.level);
    }
}

TEST(SystemMonitorMemoryTest, MissingFilesLeaveTheirFiguresAsTheCallerHadThem) {
    // None of these presets is 0, so a figure cleared for want of its file would show.
    SystemMetrics preset;
    preset.pressure = 2;
    preset.ramUsed = 0.42;
    preset.ramUsedGB = 3;
    preset.swapUsedGB = 0.5;
    preset.memActivity = 0.9;
    const SystemMetrics m = sampleFixture("no-such-machine", preset);
    EXPECT_EQ(m.pressure, 2);
    EXPECT_EQ(m.ramUsed, 0.42);
    EXPECT_EQ(m.ramUsedGB, 3);
    EXPECT_EQ(m.swapUsedGB, 0.5);
    EXPECT_EQ(m.memActivity, 0);  // always written, from the monitor's own state
    EXPECT_GT(m.ramTotalGB, 0);   // physical memory still comes from the system
}

TEST(SystemMonitorMemoryTest, MeminfoWithoutSwapLinesLeavesSwapAlone) {
    FakeMachine machine;
    // The total is 1 GiB with half of it available, hence 0.5 used. Meminfo itself is readable
    // here; just the swap figure has no source, so its preset must survive.
    machine.write("proc/meminfo", "MemTotal: 1048576 kB\nMemAvailable: 524288 kB\n");
    SystemMonitor monitor(machine.queries());
    SystemMetrics m;
    m.swapUsedGB = 0.25;
    monitor.sampleMemory(m);
    EXPECT_DOUBLE_EQ(m.ramUsed, 0.5);
    EXPECT_EQ(m.swapUsedGB, 0.25);
}

TEST(SystemMonitorMemoryTest, ActivityForFaultRate) {
    struct Case {
        double rate;
        double activity;
    };
    // The expected values follow (log10(rate + 1) − 3.3) / 3, held between 0 and 1: for 4.8 that
    // is 1.5 / 3 = 0.5, and 6.3 reaches 1. NaN has its own row because comparisons with it are
    // false, so a plain clamp can let it through.
    const Case cases[] = {
        {0, 0},
        {1000, 0},  // log10(1001) ≈ 3.0 is below 3.3
        {std::pow(10, 4.8) - 1, 0.5},
        {std::pow(10, 6.3) - 1, 1},
        {1e9, 1},
        {std::nan(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_NEAR(SystemMonitor::activityForFaultRate(c.rate), c.activity, 1e-12);
    }
}

// Keeps one monitor for the whole test, because each activity value builds on the count, the time
// and the smoothed value of the samples before.
class FaultActivityTest : public ::testing::Test {
protected:
    FaultActivityTest() {
        machine.write("proc/meminfo", "MemTotal: 1048576 kB\nMemAvailable: 524288 kB\n");
        machine.writeFaults(0);
        monitor = std::make_unique<SystemMonitor>(machine.queries());
    }

    double sampleAt(double time, std::uint64_t faults) {
        machine.uptime = time;
        machine.writeFaults(faults);
        // Fresh metrics each time: the smoothed value returned can come from the monitor alone,
        // not from what the caller passed in.
        SystemMetrics m;
        monitor->sampleMemory(m);
        return m.memActivity;
    }

    FakeMachine machine;
    std::unique_ptr<SystemMonitor> monitor;
};

TEST_F(FaultActivityTest, MovesAThirdOfTheWayTowardsEachReading) {
    EXPECT_EQ(sampleAt(100, 0), 0);
    // 1000 faults in one second lie below the start of the scale, so the reading is 0 and the
    // average does not move.
    EXPECT_EQ(sampleAt(101, 1000), 0);
    const std::uint64_t saturating = 1995262;  // ≈ 10^6.3 per second: reading 1
    EXPECT_NEAR(sampleAt(102, 1000 + saturating), 0.35, 1e-6);
    const std::uint64_t half = 2 * 63095;  // ≈ 10^4.8 per second over 2 s: reading 0.5
    // The distance left is 0.15, and 0.35 of it is added: 0.4025. Dividing by one second instead
    // of two would give a higher reading.
    EXPECT_NEAR(sampleAt(104, 1000 + saturating + half), 0.35 + (0.5 - 0.35) * 0.35, 1e-5);
}

TEST_F(FaultActivityTest, CounterGoingBackwardsSkipsOneReadingAndRestartsFromIt) {
    sampleAt(100, 5'000'000);
    EXPECT_NEAR(sampleAt(101, 5'000'000 + 1995262), 0.35, 1e-6);
    // The average is held, not decayed: a reading of 0 would have brought it down to 0.2275.
    EXPECT_NEAR(sampleAt(102, 10), 0.35, 1e-12);
    // The rate is counted from 10 over one second, which saturates again: 0.35 + 0.2275 = 0.5775.
    EXPECT_NEAR(sampleAt(103, 10 + 1995262), 0.35 + 0.65 * 0.35, 1e-6);
}

TEST_F(FaultActivityTest, UnreadableCounterDoesNotAdvanceTheBookkeeping) {
    sampleAt(100, 0);
    machine.write("proc/vmstat", "nr_free_pages 1\n");
    // Sampled directly, since sampleAt would write a fault counter back into the file first.
    SystemMetrics m;
    machine.uptime = 150;
    monitor->sampleMemory(m);
    // Had 150 s been booked as a sample time, this rate would be far below saturation.
    EXPECT_NEAR(sampleAt(101, 1995262), 0.35, 1e-6);
}

}  // namespace
}  // namespace corvatune
