// The per-frame read on the main thread: it holds the lock the sequencer and the output tap also
// need, so it must stay short even with a full event queue and many cores.

#include <benchmark/benchmark.h>

#include <vector>

#include "Percentiles.h"
#include "music/LiveState.h"
#include "platform/HostClock.h"

using namespace corvatune;

namespace {

constexpr int kCores = 16;
constexpr int kEventsPerStep = 8;
constexpr int kStepsInFullQueue = static_cast<int>(LiveState::kMaxPendingEvents) / kEventsPerStep;

SystemMetrics sixteenCores() {
    SystemMetrics metrics;
    metrics.cpu = 0.4;
    metrics.ramUsed = 0.6;
    metrics.cores.assign(kCores, 0.3);
    return metrics;
}

// One bar's worth of a busy arrangement: a step, its hits and the core keys.
void pushBusyStep(LiveState& live, double time, int index) {
    live.push(VisualEvent{time, VisualEvent::Step{index % 16, index / 16, 120, sixteenCores(), "Am7", false}});
    for (Instrument instrument : {Instrument::kick, Instrument::bass, Instrument::hat, Instrument::keys})
        live.push(VisualEvent{time, VisualEvent::Hit{instrument, index % 16, 0.8f}});
    for (int core = 0; core < 3; ++core) live.push(VisualEvent{time, VisualEvent::Core{(index + core) % kCores, 0.6f}});
}

// 512 events wait, none due yet: the frame scans them all and copies out a 16-core snapshot.
void BM_FrameReadWithFullPendingQueue(benchmark::State& state) {
    LiveState live;
    const double now = HostClock::nowSeconds();
    live.setTarget(sixteenCores());
    for (int i = 0; i < kStepsInFullQueue; ++i) pushBusyStep(live, now + 1e6, i);
    double frame = now;
    std::vector<double> micros;
    micros.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = HostClock::nowNanos();
        auto snap = live.readFrame(frame += 1.0 / 60);
        benchmark::DoNotOptimize(snap);
        micros.push_back(static_cast<double>(HostClock::nowNanos() - start) * 1e-3);
    }
    reportDistribution(state, micros, "us");
}
BENCHMARK(BM_FrameReadWithFullPendingQueue)->Unit(benchmark::kMicrosecond);

// 512 events have come due at once (the first frame after the window was hidden): the frame
// applies them all, then copies out the snapshot. Only the frame read is in the figures.
void BM_FrameReadApplyingFullQueue(benchmark::State& state) {
    LiveState live;
    double frame = HostClock::nowSeconds();
    std::vector<double> micros;
    micros.reserve(1 << 18);
    for (auto _ : state) {
        frame += 1.0 / 60;
        for (int i = 0; i < kStepsInFullQueue; ++i) pushBusyStep(live, frame, i);
        const auto start = HostClock::nowNanos();
        auto snap = live.readFrame(frame);
        benchmark::DoNotOptimize(snap);
        micros.push_back(static_cast<double>(HostClock::nowNanos() - start) * 1e-3);
    }
    reportDistribution(state, micros, "us");
}
BENCHMARK(BM_FrameReadApplyingFullQueue)->Unit(benchmark::kMicrosecond);

}  // namespace
