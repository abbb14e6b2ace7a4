#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

#include "EngineFixture.h"
#include "audio/SynthEngine.h"
#include "platform/HostClock.h"

namespace corvatune::testing {

/// Plays `count` clicks `spacing` seconds apart on a running engine, the first 0.3 s from now,
/// each handed over 0.15 s ahead as the conductor does, and returns 0.3 s after the last.
inline void playClicks(SynthEngine& engine, int count, double spacing) {
    const auto sleepFor = [](double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, seconds)));
    };
    const SharedPcmBuffer click = impulse(1, 32, 0.5f);
    const double first = HostClock::nowSeconds() + 0.3;
    for (int i = 0; i < count; ++i) {
        const double at = first + spacing * i;
        sleepFor(at - 0.15 - HostClock::nowSeconds());
        engine.schedule(Voice::kick, click, 1.0f, HostClock::toNanos(at));
    }
    sleepFor(first + spacing * count + 0.3 - HostClock::nowSeconds());
}

}  // namespace corvatune::testing
