// The cost of analysing one output block on the tap thread (a block arrives every 46 ms; the
// analysis must stay in the tens of microseconds so the tap never falls behind).

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Percentiles.h"
#include "audio/SpectrumAnalyzer.h"
#include "platform/HostClock.h"
#include "platform/PcmBuffer.h"

using namespace corvatune;

namespace {

SharedPcmBuffer musicLikeBlock(std::uint32_t frames) {
    auto buffer = PcmBuffer::make(PcmFormat::standard(2), frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t channel = 0; channel < 2; ++channel) {
        float* samples = buffer->channelData(channel);
        for (std::uint32_t i = 0; i < frames; ++i) {
            const double t = i / 44100.0;
            samples[i] = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 55 * t) + 0.1 * std::sin(2 * std::numbers::pi * 880 * t) +
                                            0.01 * std::sin(2 * std::numbers::pi * 7000 * t));
        }
    }
    return buffer;
}

void BM_AnalyzeBlock(benchmark::State& state) {
    const auto block = musicLikeBlock(static_cast<std::uint32_t>(state.range(0)));
    SpectrumAnalyzer analyzer;
    analyzer.analyze(*block, 1);  // lays out the bands
    std::vector<double> micros;
    micros.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = HostClock::nowNanos();
        auto result = analyzer.analyze(*block, 1.25f);
        benchmark::DoNotOptimize(result);
        micros.push_back(static_cast<double>(HostClock::nowNanos() - start) * 1e-3);
    }
    reportDistribution(state, micros, "us");
}
BENCHMARK(BM_AnalyzeBlock)->Arg(2048)->Arg(512)->Unit(benchmark::kMicrosecond);

void BM_MakeAnalyzer(benchmark::State& state) {
    for (auto _ : state) {
        SpectrumAnalyzer analyzer;
        benchmark::DoNotOptimize(&analyzer);
    }
}
BENCHMARK(BM_MakeAnalyzer)->Unit(benchmark::kMillisecond);

}  // namespace
