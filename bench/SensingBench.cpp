// Cost of one system sample (CPU then memory) on the live machine: the sequencer takes one on
// every step, so it must stay well inside the step's budget (target: median at most 60 µs).

#include <benchmark/benchmark.h>

#include <vector>

#include "Percentiles.h"
#include "platform/HostClock.h"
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
