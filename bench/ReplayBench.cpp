// How much faster than real time a trace replays: the whole pipeline (steps, synthesis, graph,
// ducker) on one thread. "x_real_time" is seconds of audio rendered per second of wall time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>
#include <string>

#include "replay/TraceReplay.h"

namespace corvatune {
namespace {

/// Two minutes of a busy machine with eight cores: load, memory and faults all moving, so every
/// voice plays and the tempo glides.
std::string busyTrace(double seconds) {
    TraceHeader header;
    header.kinds.assign(8, CoreTopology::Kind::performance);
    std::string text = encodeTraceHeader(header) + "\n";
    const int steps = static_cast<int>(seconds * 148 / 60 * 4);  // enough even at the fastest tempo
    for (int n = 0; n < steps; ++n) {
        SystemMetrics m;
        const double phase = n * 0.21;
        m.cpu = 0.5 + 0.45 * std::sin(phase * 0.3);
        m.externalCPU = m.cpu * 0.95;
        for (int core = 0; core < 8; ++core) m.cores.push_back(0.5 + 0.5 * std::sin(phase + core));
        m.ramUsed = 0.7 + 0.25 * std::sin(phase * 0.05);
        m.ramUsedGB = m.ramUsed * 32;
        m.ramTotalGB = 32;
        m.pressure = n % 64 < 8 ? 2 : 1;
        m.memActivity = 0.5 + 0.5 * std::sin(phase * 0.5);
        text += encodeTraceStep(m) + "\n";
    }
    return text;
}

void BM_ReplayBusyTrace(benchmark::State& state) {
    const std::string trace = busyTrace(120);
    double audioSeconds = 0;
    std::int64_t hits = 0;
    for (auto _ : state) {
        std::istringstream in(trace);
        TraceReader reader(in);
        TraceHeader header;
        reader.readHeader(header);
        ReplaySinks sinks;
        sinks.audio = [](const float* const* channels, std::size_t) {
            benchmark::DoNotOptimize(channels[0][0]);
            return true;
        };
        sinks.hits = [&hits](const ReplayHit&) { ++hits; };
        const ReplayResult result = replayTrace(header, reader, sinks);
        if (!result.ok) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        audioSeconds = static_cast<double>(result.frames) / kReplaySampleRate;
    }
    state.counters["audio_s"] = audioSeconds;
    state.counters["hits_per_replay"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    state.counters["x_real_time"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReplayBusyTrace)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
}  // namespace corvatune
