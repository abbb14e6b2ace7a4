// How late the real 8 ms repeating timer wakes up: the sequencer's look-ahead must cover it.

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Percentiles.h"
#include "platform/HostClock.h"
#include "platform/ThreadedQueue.h"

using namespace corvatune;

static void BM_TimerWakeLateness8ms(benchmark::State& state) {
    constexpr int kTicks = 2000;
    constexpr double kInterval = 0.008;
    std::vector<double> latenessMicros;
    for (auto _ : state) {
        latenessMicros.clear();
        latenessMicros.reserve(kTicks);
        ThreadedQueue queue("bench.timer", QualityOfService::userInteractive);
        const double first = HostClock::nowSeconds() + 0.01;
        std::atomic<int> fired{0};
        auto timer = queue.makeTimer([&] {
            const int n = fired.load();
            // Firings past the 2000th add nothing, so the samples are final once the count is
            // reached.
            if (n >= kTicks) return;
            // Deadlines count from the first one, so a late wake does not shift later ones: tick 3
            // is due 24 ms after `first`, and waking at 24.2 ms records 200.
            const double due = first + n * kInterval;
            latenessMicros.push_back((HostClock::nowSeconds() - due) * 1e6);
            // Stored after the sample is appended, so once the waiting loop below reads kTicks,
            // every sample is in the vector.
            fired.store(n + 1);
        });
        timer->schedule(first, kInterval, 0.001);
        timer->resume();
        while (fired.load() < kTicks) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        timer->cancel();
    }
    reportDistribution(state, latenessMicros, "us");
}
BENCHMARK(BM_TimerWakeLateness8ms)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
