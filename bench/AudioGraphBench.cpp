// The whole mixing graph rendering a busy pattern offline in 512-frame blocks: how much faster
// than real time one core renders it, and how long one callback takes.

#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "Percentiles.h"
#include "audio/SynthEngine.h"
#include "platform/HostClock.h"
#include "platform/audio/OfflineAudioBackend.h"
#include "support/BusySchedule.h"

using namespace corvatune;

namespace {

// Times a mixing graph at its callback boundary, in both thread CPU time and wall time. The
// benchmark gives the engine a wrapping back end, which registers itself with the offline back end
// in place of the engine's renderer, so each block passes through the wrapper's clocks on its way
// to the real renderer. Every iteration builds a fresh timeline, back end and engine, then adds
// its figures to totals that are reported once after the loop.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

/// The offline back end with a stopwatch around every callback.
class TimedBackend final : public AudioBackend, private AudioRenderer {
public:
    TimedBackend(VirtualTimeline& timeline, OfflineAudioBackend::Options options) : offline(timeline, options) {}

    std::optional<std::string> start(const AudioStreamFormat& format, AudioRenderer& renderer) override {
        // Set before the offline start, so that a streamWillStart or render call made from within
        // it already finds its target. Passing *this works only here inside the class, because
        // AudioRenderer is a private base.
        inner_ = &renderer;
        return offline.start(format, *this);
    }
    void stop() override { offline.stop(); }
    bool isRunning() const override { return offline.isRunning(); }
    double outputLatency() const override { return offline.outputLatency(); }
    void setStreamEndHandler(StreamEndHandler handler) override { offline.setStreamEndHandler(std::move(handler)); }
    const char* kind() const override { return "timed"; }

    OfflineAudioBackend offline;
    std::vector<double> callbackMicros;
    double callbackCpuSeconds = 0.0;

private:
    void streamWillStart(double sampleRate, double latency) override { inner_->streamWillStart(sampleRate, latency); }
    // The CPU readings sit inside the wall readings, so the wall figure also includes the cost of
    // both CPU clock calls. Only the calling thread's CPU time is counted.
    void render(float* const* channels, std::uint32_t channelCount, std::uint32_t frames,
                const AudioRenderTime& time) noexcept override {
        const double begin = HostClock::nowSeconds();
        const double cpuBegin = threadCpuSeconds();
        inner_->render(channels, channelCount, frames, time);
        callbackCpuSeconds += threadCpuSeconds() - cpuBegin;
        callbackMicros.push_back((HostClock::nowSeconds() - begin) * 1e6);
    }

    // Null until start(); the forwarding calls do not check it.
    AudioRenderer* inner_ = nullptr;
};

void BM_WholeGraphBusyPattern512(benchmark::State& state) {
    constexpr double kAudioSeconds = 60.0;
    constexpr std::uint32_t kBlock = 512;
    std::vector<double> callbackMicros;
    double renderSeconds = 0.0;
    double audioSeconds = 0.0;
    for (auto _ : state) {
        VirtualTimeline timeline(10.0);
        OfflineAudioBackend::Options options;
        options.blockFrames = kBlock;
        auto owned = std::make_unique<TimedBackend>(timeline, options);
        // The engine takes ownership below, so this reference is valid only while the engine
        // lives.
        TimedBackend& backend = *owned;
        // 60 * 44100 / 512 gives 5167, plus 16 spare, so the vector need not grow inside a
        // callback.
        backend.callbackMicros.reserve(static_cast<std::size_t>(kAudioSeconds * 44100 / kBlock) + 16);
        SynthEngine engine(PcmFormat::standard(1), PcmFormat::standard(2), std::move(owned), timeline.makeQueue("ducker"));
        engine.setOnBuffer([](SharedPcmBuffer) {});
        // An empty string from startEngine() means success; the players are started only after
        // that.
        if (!engine.startEngine().empty() || !engine.startPlayers()) {
            state.SkipWithError("the offline engine did not start");
            return;
        }
        // Declared last, so it is destroyed before the engine and timeline it was given.
        testing::BusySchedule schedule(timeline, engine);
        backend.offline.render(static_cast<std::int64_t>(kAudioSeconds * 44100));
        engine.stopEngine();
        renderSeconds += backend.callbackCpuSeconds;
        audioSeconds += static_cast<double>(backend.offline.framesRendered()) / 44100.0;
        callbackMicros.insert(callbackMicros.end(), backend.callbackMicros.begin(), backend.callbackMicros.end());
    }
    // Audio seconds per second of CPU time the callbacks took on their core (CPU time, so other
    // load on the machine does not count); must stay above 150. The distribution is wall time.
    state.counters["realtime_factor"] = audioSeconds / renderSeconds;
    // 512 / 44100 s is about 11,610 us, the time one block lasts when played.
    state.counters["block_budget_us"] = kBlock / 44100.0 * 1e6;
    reportDistribution(state, callbackMicros, "us");
}
BENCHMARK(BM_WholeGraphBusyPattern512)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
