// Cost of synthesising one sound from scratch, buffer included, on one core. Goals: every drum
// within 2 ms, a keys note within 3 ms, a 7 s stereo pad within 60 ms (it renders on the
// background pool while the music plays; drums, keys and bass render on the sequencer's queue).

#include <benchmark/benchmark.h>

#include "audio/SoundLibrary.h"

using namespace corvatune;

namespace {

// `goalMs` is shown beside the figures; a negative goal means none.
void renderKey(benchmark::State& state, const char* keyText, double goalMs) {
    const SoundKey key = *SoundKey::parse(keyText);
    for (auto _ : state) {
        SharedPcmBuffer buffer = renderSound(key);
        benchmark::DoNotOptimize(buffer);
    }
    if (goalMs > 0.0) state.counters["goal_ms"] = goalMs;
    state.counters["frames"] = static_cast<double>(renderSound(key)->frameLength());
}

}  // namespace

BENCHMARK_CAPTURE(renderKey, kick, "kick", 2.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderKey, snare, "snare", 2.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderKey, clap, "clap", 2.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderKey, closedHat, "hat1", 2.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderKey, closedHat2, "hat2", 2.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderKey, openHat, "ohat", 2.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderKey, keysA4, "lead-69", 3.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderKey, keysA6, "lead-93", 3.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderKey, bassHalfSecond, "bass-36-50", -1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderKey, padSevenSeconds, "pad-57.60.64-7", 60.0)->Unit(benchmark::kMillisecond);
