// One sequencer step: the figures (scripted here, so sampling is excluded), the tempo, the voices'
// decisions and cache look-ups, the visual events. Pads render on the real background pool.

#include <benchmark/benchmark.h>

#include <cmath>

#include "conductor/ConductorRig.h"
#include "platform/ThreadedQueue.h"

using namespace corvatune;
using namespace corvatune::testing;

static void BM_ConductorStep(benchmark::State& state) {
    ConductorRig rig(8, 4, &ThreadedQueue::background());
    rig.script = [](int sample) {
        SystemMetrics m;
        m.cores.resize(12);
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
BENCHMARK(BM_ConductorStep)->Unit(benchmark::kMicrosecond);
