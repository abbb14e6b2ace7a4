/*
 * Turns a run's raw samples into median, p99, p99.9 and maximum counters, all zero for an empty
 * run. Percentiles sort their own copy, so the caller's samples keep their order.
 */
#pragma once

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

// Distribution figures for measured runs, reported as Google Benchmark counters.
inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank without interpolating: four values at 0.5 give 0.5 * 3 + 0.5 = 2,
    // the upper middle one.
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

inline void reportDistribution(benchmark::State& state, const std::vector<double>& values, const char* unit) {
    const std::string suffix = std::string("_") + unit;
    state.counters["median" + suffix] = percentile(values, 0.5);
    state.counters["p99" + suffix] = percentile(values, 0.99);
    state.counters["p99.9" + suffix] = percentile(values, 0.999);
    state.counters["max" + suffix] = values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}
