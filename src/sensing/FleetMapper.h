#pragma once

#include <map>
#include <string>
#include <vector>

#include "sensing/CoreTopology.h"
#include "sensing/FleetQuery.h"
#include "sensing/SystemMetrics.h"

namespace corvatune {

/// Turns a fleet's readings into the figures of one machine, by the rules of the local monitor:
/// every machine (one per `instance`) is one entry of `cores`, its busy fraction counted over all
/// of its CPUs; `cpu` (and `externalCPU`) is the fleet's busy fraction weighted by CPU count;
/// memory figures are the fleet's sums; `memActivity` follows the fleet's major-fault rate,
/// smoothed per reading; `pressure` is the worst machine's level by the local thresholds.
///
/// Machines are voices in the order of their names. Above `kMaxVoices` machines, they are
/// grouped into at most that many voices: by the group label when the readings carry one, else
/// evenly in name order; a voice's load is the CPU-weighted mean of its members. A machine seen
/// once keeps its place; while it does not report it plays load 0, as an offline CPU does. A
/// figure no machine reports keeps its last value.
///
/// Thread-safety: not thread-safe; one owner at a time.
class FleetMapper {
public:
    static constexpr std::size_t kMaxVoices = fleet::kMaxVoices;

    /// Notes the machines and CPU counts of `instant` without making figures (for a history,
    /// whose topology must be known before its first step).
    void learn(const fleet::Instant& instant);
    /// The figures at `instant` (learning it first).
    SystemMetrics map(const fleet::Instant& instant);

    /// The voices' kinds: those with the most CPUs are performance, the others efficiency; all
    /// performance when every voice has as many.
    CoreTopology topology() const;
    /// Each voice's name: the machine's instance, or the group's name.
    const std::vector<std::string>& voiceNames() const { return voiceNames_; }
    /// The machines seen, counting each member of a group summed on the server.
    std::size_t machineCount() const;

    /// Local pressure thresholds on stall percentages: 4 when full ≥ 5, 2 when some ≥ 5, else 1.
    static int pressureLevel(double somePercent, double fullPercent);

private:
    struct Known {
        std::size_t voice = 0;
        double cpus = 0;
        std::size_t members = 1;  // machines: more than one for a group summed on the server
    };
    void arrangeVoices();
    void mapCpu(const fleet::Instant& instant, SystemMetrics& metrics);
    void mapMemory(const fleet::Instant& instant);

    std::map<fleet::Machine, Known> machines_;
    std::vector<std::string> voiceNames_;
    SystemMetrics lastMemory_;  // the memory figures, kept for readings that lack them
    double activity_ = 0;
};

}  // namespace corvatune
