#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "music/Instrument.h"
#include "sensing/SystemMetrics.h"

namespace corvatune {

/// Everything one view frame draws, copied out of the live state under its lock so the views can
/// read it without one. The default value is the state before anything has played.
/// A plain value record: safe to copy between threads.
struct LiveSnapshot {
    static constexpr std::size_t kGridRows = kGridInstrumentCount;  ///< one per instrument on the grid, by raw value
    static constexpr std::size_t kGridSteps = 16;
    static constexpr std::size_t kInstrumentCount = corvatune::kInstrumentCount;
    static constexpr std::size_t kBandCount = 48;
    static constexpr std::size_t kWavePoints = 256;
    static constexpr std::size_t kMetricHistoryLength = 60;  ///< one entry per 0.25 s
    static constexpr std::size_t kLevelHistoryLength = 160;  ///< one entry per 0.045 s

    using Grid = std::array<std::array<float, kGridSteps>, kGridRows>;
    using MetricHistory = std::array<float, kMetricHistoryLength>;
    using LevelHistory = std::array<float, kLevelHistoryLength>;

    SystemMetrics metrics;  ///< eased toward the latest step's figures
    double bpm = 0;
    std::int64_t step = 0;
    std::int64_t bar = 0;
    std::string chord = "\u2014";  // an em dash until the first step
    bool idle = false;
    Grid grid{};                                   ///< velocities of the last 16 steps per instrument row
    std::array<double, kInstrumentCount> flash{};  ///< decayed hit strength per instrument raw value
    std::vector<double> coreFlash;                 ///< decayed key strength, one per entry of metrics.cores
    std::array<float, kBandCount> bands{};         ///< 0…1, with peak fall-off
    std::array<float, kWavePoints> wave{};
    float level = 0;  ///< with fall-off
    double load = 0;  ///< CPU and memory folded into one 0…1 figure
    MetricHistory cpuHistory{};  ///< oldest first
    MetricHistory ramHistory{};  ///< oldest first
    LevelHistory levelHistory{};  ///< oldest first

    friend bool operator==(const LiveSnapshot&, const LiveSnapshot&) = default;
};

}  // namespace corvatune
