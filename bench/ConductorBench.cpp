// One sequencer step: the figures (scripted here, so sampling is excluded), the tempo, the voices'
// decisions and cache look-ups, the visual events. Pads render on the real background pool.

#include <benchmark/benchmark.h>

#include <cmath>

#include "conductor/ConductorRig.h"
#include "platform/ThreadedQueue.h"

using namespace corvatune;
using namespace corvatune::testing;

// Arguments: performance and efficiency cores. A desktop of 8 + 4 cores, and a fleet of 40 racks
// of equal machines, whose voices the conductor plays as 40 performance cores: a fleet's step
// must cost what a desktop's does.
static void BM_ConductorStep(benchmark::State& state) {
    const auto performance = static_cast<std::size_t>(state.range(0));
    const auto efficiency = static_cast<std::size_t>(state.range(1));
    ConductorRig rig(performance, efficiency, &ThreadedQueue::background());
    rig.script = [cores = performance + efficiency](int sample) {
        SystemMetrics m;
        m.cores.resize(cores);
        for (std::size_t c = 0; c < m.cores.size(); ++c) m.cores[c] = 0.5 + 0.5 * std::sin(sample * 0.05 + double(c));
        m.cpu = 0.6;
        m.externalCPU = 0.55;
        m.ramUsed = 0.8;
        m.memActivity = 0.6;
        return m;
    };
    rig.conductor->setManualBPM(120.0);
    rig.play(true);
    rig.run(20.0);  // warm every cache the arrangement touches
    constexpr double kStep = 60.0 / 120.0 / 4.0;
    for (auto _ : state) rig.run(kStep);  // about one step and its 16 timer ticks
    state.SetItemsProcessed(state.iterations());
    state.counters["hits_per_step"] =
        benchmark::Counter(double(rig.synth.hits.size()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ConductorStep)->Args({8, 4})->Args({40, 0})->Unit(benchmark::kMicrosecond);
