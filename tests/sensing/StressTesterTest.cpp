// Worker counts and the prompt end of stress runs (real threads, small memory blocks).

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "sensing/StressTester.h"

namespace corvatune {
namespace {

StressTester::Options smallMachine(int cpus) { return {[cpus] { return cpus; }, std::size_t{1} << 16}; }

// Polls until no worker runs, giving up after a generous timeout (a failure, not a measurement).
bool allWorkersEnd(const StressTester& tester) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (tester.runningWorkers() > 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(StressTesterTest, WorkerCounts) {
    struct Case {
        StressLevel level;
        int cpus;
        int workers;
    };
    const Case cases[] = {
        {StressLevel::medium, 8, 4}, {StressLevel::medium, 1, 1}, {StressLevel::medium, 0, 1},
        {StressLevel::medium, 5, 2}, {StressLevel::max, 8, 8},    {StressLevel::max, 0, 0},
        {StressLevel::off, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << rawValue(c.level) << " on " << c.cpus);
        EXPECT_EQ(StressTester::workerCount(c.level, c.cpus), c.workers);
    }
}

TEST(StressTesterTest, LevelsFromRawValues) {
    EXPECT_EQ(stressLevelFromRaw(2), StressLevel::max);
    EXPECT_FALSE(stressLevelFromRaw(3).has_value());
    EXPECT_FALSE(stressLevelFromRaw(-1).has_value());
}

TEST(StressTesterTest, OffEndsEveryWorker) {
    StressTester tester(smallMachine(4));
    tester.apply(StressLevel::max);
    EXPECT_EQ(tester.runningWorkers(), 4);
    tester.apply(StressLevel::off);
    EXPECT_TRUE(allWorkersEnd(tester));
}

TEST(StressTesterTest, ANewLevelReplacesTheOldWorkers) {
    StressTester tester(smallMachine(8));
    tester.apply(StressLevel::medium);
    tester.apply(StressLevel::medium);
    EXPECT_GE(tester.runningWorkers(), 4);  // the first four may still finish a burst
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(tester.runningWorkers(), 4);
    tester.apply(StressLevel::off);
    EXPECT_TRUE(allWorkersEnd(tester));
}

// The workers' threads, counted from outside the tester: none may outlive it for long.
int threadsOfThisProcess() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

TEST(StressTesterTest, WorkersEndWhenTheTesterGoes) {
    // A runtime may start a helper thread of its own on the first thread created (ThreadSanitizer
    // does): let that happen before counting, so only the workers make the difference.
    std::thread([] {}).join();
    const int before = threadsOfThisProcess();
    auto tester = std::make_unique<StressTester>(smallMachine(2));
    tester->apply(StressLevel::max);
    EXPECT_EQ(threadsOfThisProcess(), before + 2);
    tester.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (threadsOfThisProcess() > before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(threadsOfThisProcess(), before);
}

}  // namespace
}  // namespace corvatune
