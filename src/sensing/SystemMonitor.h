#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/SystemQueries.h"
#include "sensing/MetricsSource.h"
#include "sensing/SystemMetrics.h"
#include "sensing/TickHistory.h"

namespace corvatune {

/// Measures the machine the music is made from. CPU loads are averaged over a window of about
/// 0.3 s, whatever the call rate, from a short history of raw tick counters; memory activity
/// follows the page-fault rate, smoothed.
///
/// Cheap enough for every sequencer step: once the first call of each has sized its buffers (and
/// given a record whose `cores` already has room), the samples allocate nothing.
/// A figure the machine cannot supply keeps its last value (see each call).
///
/// Thread-safety: not thread-safe and needs no lock: only its owner's queue calls it.
class SystemMonitor final : public MetricsSource {
public:
    static constexpr double kWindow = 0.3;       ///< averaging window of the CPU loads, seconds
    static constexpr double kHistorySpan = 2.0;  ///< samples older than this are forgotten, seconds

    /// Measures the live machine.
    SystemMonitor();
    explicit SystemMonitor(std::unique_ptr<SystemQueries> queries);

    /// Writes `cores`, `cpu` and `externalCPU`; touches no other field. Until two samples span
    /// a window with the same CPU count, the figures stay as they were (0 and empty at first).
    void sampleCPU(SystemMetrics& metrics) override;

    /// Writes the memory figures, `pressure` and `memActivity`; touches no other field. Call it
    /// after `sampleCPU`.
    void sampleMemory(SystemMetrics& metrics) override;

    /// Page-fault rate (per second) to activity 0–1: about 2,000/s is 0, about 2,000,000/s is 1.
    static double activityForFaultRate(double faultsPerSecond);

private:
    void computeLoads(const TickHistory::Sample& reference, const TickHistory::Sample& current, double now);
    void updateActivity(std::uint64_t faults, double now);

    std::unique_ptr<SystemQueries> queries_;
    TickHistory history_;
    std::vector<SystemQueries::CpuTicks> rawTicks_;  // scratch, reused by every reading
    std::vector<double> lastCores_;
    double lastCPU_ = 0;
    double lastExternalCPU_ = 0;
    std::uint64_t lastFaults_ = 0;
    double lastFaultTime_ = 0;
    double activity_ = 0;
    double physicalBytes_ = 0;
};

}  // namespace corvatune
