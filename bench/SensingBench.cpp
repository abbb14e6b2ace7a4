// Sensing on the live machine. The cost of one system sample (CPU then memory): the sequencer
// takes one on every step, so it must stay well inside the step's budget (target: median at most
// 60 µs). And what the stress tester's levels hold, and how promptly they stop.

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Percentiles.h"
#include "platform/HostClock.h"
#include "sensing/StressTester.h"
#include "sensing/SystemMonitor.h"

using namespace corvatune;

namespace {

template <typename Sample>
void measure(benchmark::State& state, Sample sample) {
    SystemMonitor monitor;
    SystemMetrics metrics;
    monitor.sampleCPU(metrics);  // the first call sizes every buffer
    monitor.sampleMemory(metrics);
    std::vector<double> micros;
    micros.reserve(100000);
    for (auto _ : state) {
        const double start = HostClock::nowSeconds();
        sample(monitor, metrics);
        micros.push_back((HostClock::nowSeconds() - start) * 1e6);
        benchmark::DoNotOptimize(metrics);
    }
    reportDistribution(state, micros, "us");
}

}  // namespace

static void BM_SampleCpuAndMemory(benchmark::State& state) {
    measure(state, [](SystemMonitor& monitor, SystemMetrics& metrics) {
        monitor.sampleCPU(metrics);
        monitor.sampleMemory(metrics);
    });
}
BENCHMARK(BM_SampleCpuAndMemory)->Iterations(20000)->Unit(benchmark::kMicrosecond);

static void BM_SampleCpu(benchmark::State& state) {
    measure(state, [](SystemMonitor& monitor, SystemMetrics& metrics) { monitor.sampleCPU(metrics); });
}
BENCHMARK(BM_SampleCpu)->Iterations(20000)->Unit(benchmark::kMicrosecond);

static void BM_SampleMemory(benchmark::State& state) {
    measure(state, [](SystemMonitor& monitor, SystemMetrics& metrics) { monitor.sampleMemory(metrics); });
}
BENCHMARK(BM_SampleMemory)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// The stress tester on the live machine: how much of the machine a level holds (the whole
// machine's load from the monitor, and the workers' own share from this process's CPU time),
// and how long the workers take to end after `off`. Run it on an otherwise quiet machine.
static void BM_StressLevel(benchmark::State& state) {
    const auto level = static_cast<StressLevel>(state.range(0));
    const int cpus = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    const auto processSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    };
    for (auto _ : state) {
        StressTester tester;
        SystemMonitor monitor;
        SystemMetrics metrics;
        tester.apply(level);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let every worker start
        monitor.sampleCPU(metrics);
        const double wallStart = HostClock::nowSeconds();
        const double ownStart = processSeconds();
        double cpuSum = 0;
        int samples = 0;
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            monitor.sampleCPU(metrics);
            cpuSum += metrics.cpu;
            ++samples;
        }
        const double ownShare = (processSeconds() - ownStart) / ((HostClock::nowSeconds() - wallStart) * cpus);
        const double offAt = HostClock::nowSeconds();
        tester.apply(StressLevel::off);
        while (tester.runningWorkers() > 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
        state.counters["machine_cpu_mean"] = cpuSum / samples;
        state.counters["stress_share_of_machine"] = ownShare;
        state.counters["stop_ms"] = (HostClock::nowSeconds() - offAt) * 1e3;
        state.counters["workers"] = StressTester::workerCount(level, cpus);
    }
}
BENCHMARK(BM_StressLevel)
    ->Arg(static_cast<int>(StressLevel::medium))
    ->Arg(static_cast<int>(StressLevel::max))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
