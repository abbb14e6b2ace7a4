/*
 * Folds the readings of many machines into one `SystemMetrics`. `map` first runs `learn`, which
 * remembers the machines with their CPU counts and has `arrangeVoices` deal out the voices again
 * when a new one appears. `mapCpu` then averages the loads per voice, and `mapMemory` updates the
 * kept memory figures, which are copied into the result. Since these figures and the smoothed
 * activity carry over from one call to the next, the result depends on the order in which instants
 * are fed.
 */
#include "sensing/FleetMapper.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "sensing/SystemMonitor.h"

namespace corvatune {
namespace {

using fleet::Field;

constexpr double kBytesPerGiB = 1073741824.0;
// Share of the gap closed per reading: with a steady target of 1, activity goes from 0 to 0.35,
// then to 0.5775.
constexpr double kActivitySmoothing = 0.35;
constexpr double kPressureThreshold = 5;  // percent of time stalled

bool known(double value) { return std::isfinite(value); }

// Voice of the i-th of `count` items spread evenly over at most `voices` voices.
std::size_t evenVoice(std::size_t index, std::size_t count, std::size_t voices) {
    // Ten items over four voices land on 0 0 0 1 1 2 2 2 3 3. The result never falls and never
    // skips a voice, which `arrangeVoices` relies on.
    return count <= voices ? index : index * voices / count;
}

}  // namespace

void FleetMapper::learn(const fleet::Instant& instant) {
    bool added = false;
    for (const auto& [machine, reading] : instant.machines) {
        // A known machine's entry is left as it is, so its voice and last CPU count survive a
        // reading that lacks them.
        auto [entry, inserted] = machines_.try_emplace(machine);
        added = added || inserted;
        if (known(reading[Field::cpus])) entry->second.cpus = reading[Field::cpus];
        // A group's machine that stops reporting still counts, as a machine of its own does.
        if (known(reading[Field::machines]) && reading[Field::machines] >= 1) {
            entry->second.members = std::max(entry->second.members, static_cast<std::size_t>(reading[Field::machines]));
        }
    }
    // Voices follow the map's order, so a new machine can shift those of the others. A changed CPU
    // count alone moves nothing.
    if (added) arrangeVoices();
}

std::size_t FleetMapper::machineCount() const {
    std::size_t count = 0;
    for (const auto& [machine, entry] : machines_) count += entry.members;
    return count;
}

void FleetMapper::arrangeVoices() {
    voiceNames_.clear();
    // Group labels matter only when there are more machines than voices; until then each machine
    // has a voice to itself. One labelled machine is enough to switch, and those without a label
    // then share the empty group.
    const bool byGroup = machines_.size() > kMaxVoices &&
                         std::any_of(machines_.begin(), machines_.end(), [](const auto& m) { return !m.first.group.empty(); });
    if (!byGroup) {
        std::size_t index = 0;
        for (auto& [machine, entry] : machines_) {
            entry.voice = evenVoice(index++, machines_.size(), kMaxVoices);
            // Voice numbers rise by at most one, so a number equal to the size is a new voice, and
            // a smaller one is the voice last added.
            if (entry.voice == voiceNames_.size()) voiceNames_.push_back(machine.instance);
            else voiceNames_[entry.voice] += ", " + machine.instance;
        }
        if (machines_.size() > kMaxVoices) {
            // An even split names each voice by its first and last machine.
            for (std::string& name : voiceNames_) {
                const auto comma = name.find(", ");
                // "a, b, c" becomes "a … c"; a voice with one machine has no comma and keeps its
                // name.
                if (comma != std::string::npos) name = name.substr(0, comma) + " … " + name.substr(name.rfind(", ") + 2);
            }
        }
        return;
    }
    std::set<std::string> groups;
    for (const auto& entry : machines_) groups.insert(entry.first.group);
    const std::vector<std::string> ordered(groups.begin(), groups.end());
    for (std::size_t g = 0; g < ordered.size(); ++g) {
        const std::size_t voice = evenVoice(g, ordered.size(), kMaxVoices);
        if (voice == voiceNames_.size()) voiceNames_.push_back(ordered[g]);
        else voiceNames_[voice] += ", " + ordered[g];
    }
    for (auto& [machine, entry] : machines_) {
        // The list comes from a sorted set holding the group of every known machine, so the search
        // always hits the exact entry.
        const auto at = std::lower_bound(ordered.begin(), ordered.end(), machine.group) - ordered.begin();
        entry.voice = evenVoice(static_cast<std::size_t>(at), ordered.size(), kMaxVoices);
    }
}

SystemMetrics FleetMapper::map(const fleet::Instant& instant) {
    // Must run first: `mapCpu` looks up each machine with `at` and sizes its tables by the voice
    // names.
    learn(instant);
    SystemMetrics metrics;
    mapCpu(instant, metrics);
    mapMemory(instant);
    copyMemoryFigures(lastMemory_, metrics);
    return metrics;
}

void FleetMapper::mapCpu(const fleet::Instant& instant, SystemMetrics& metrics) {
    std::vector<double> weighted(voiceNames_.size(), 0.0);
    std::vector<double> weights(voiceNames_.size(), 0.0);
    double fleetBusy = 0;
    double fleetCpus = 0;
    for (const auto& [machine, reading] : instant.machines) {
        const double busy = reading[Field::busyRate];
        const double total = reading[Field::totalRate];
        if (!known(busy) || !known(total) || total <= 0) continue;  // not reporting: load 0, no weight
        const Known& entry = machines_.at(machine);
        const double load = std::clamp(busy / total, 0.0, 1.0);
        weighted[entry.voice] += load * entry.cpus;
        weights[entry.voice] += entry.cpus;
        fleetBusy += load * entry.cpus;
        fleetCpus += entry.cpus;
    }
    metrics.cores.resize(voiceNames_.size());
    for (std::size_t voice = 0; voice < weights.size(); ++voice) {
        // A 4-CPU machine at 0.5 and a 12-CPU machine at 0.1 give (2 + 1.2) ÷ 16 = 0.2, not the
        // plain mean of 0.3.
        metrics.cores[voice] = weights[voice] > 0 ? weighted[voice] / weights[voice] : 0;
    }
    metrics.cpu = fleetCpus > 0 ? fleetBusy / fleetCpus : 0;
    metrics.externalCPU = metrics.cpu;
}

void FleetMapper::mapMemory(const fleet::Instant& instant) {
    double total = 0, used = 0, wired = 0, compressed = 0, swap = 0, faults = 0;
    bool haveMemory = false, haveSwap = false, haveFaults = false;
    int pressure = 0;
    for (const auto& [machine, r] : instant.machines) {
        // Both figures are needed, or a machine would add to the total without its use. Its wired
        // and compressed figures are optional and count as 0 when absent.
        if (known(r[Field::memTotal]) && known(r[Field::memAvailable])) {
            haveMemory = true;
            total += r[Field::memTotal];
            used += r[Field::memTotal] - r[Field::memAvailable];
            if (known(r[Field::wired])) wired += r[Field::wired];
            if (known(r[Field::compressed])) compressed += r[Field::compressed];
        }
        if (known(r[Field::swapTotal]) && known(r[Field::swapFree])) {
            haveSwap = true;
            swap += r[Field::swapTotal] - r[Field::swapFree];
        }
        if (known(r[Field::majorFaultRate])) {
            haveFaults = true;
            faults += r[Field::majorFaultRate];
        }
        if (known(r[Field::someStallRate]) || known(r[Field::fullStallRate])) {
            // Rates are stalled seconds per second, so 0.06 becomes 6 percent. An unknown rate
            // stays NaN and fails both threshold tests, which leaves the other one to decide.
            pressure = std::max(pressure, pressureLevel(r[Field::someStallRate] * 100, r[Field::fullStallRate] * 100));
        }
    }
    SystemMetrics& m = lastMemory_;
    if (haveMemory) {
        m.ramTotalGB = total / kBytesPerGiB;
        m.ramUsedGB = used / kBytesPerGiB;
        m.ramUsed = total > 0 ? std::clamp(used / total, 0.0, 1.0) : 0;
        m.ramWiredGB = wired / kBytesPerGiB;
        m.ramCompressedGB = compressed / kBytesPerGiB;
    }
    if (haveSwap) m.swapUsedGB = swap / kBytesPerGiB;
    // Without a fault rate from some machine the activity holds its value instead of decaying.
    if (haveFaults) activity_ += (SystemMonitor::activityForFaultRate(faults) - activity_) * kActivitySmoothing;
    m.memActivity = activity_;
    // Levels start at 1, so 0 means that no machine reported stalls and the last level stays.
    if (pressure > 0) m.pressure = pressure;
}

int FleetMapper::pressureLevel(double somePercent, double fullPercent) {
    if (fullPercent >= kPressureThreshold) return 4;
    if (somePercent >= kPressureThreshold) return 2;
    return 1;
}

CoreTopology FleetMapper::topology() const {
    std::vector<double> cpus(voiceNames_.size(), 0.0);
    // Sums the last known counts, silent machines included, so a dropout doesn't change the kinds.
    // Voices with 16, 8 and 16 CPUs become performance, efficiency and performance.
    for (const auto& [machine, entry] : machines_) cpus[entry.voice] += entry.cpus;
    CoreTopology topology;
    // Without voices there is no smallest or largest element to dereference below.
    if (cpus.empty()) return topology;
    const auto [fewest, most] = std::minmax_element(cpus.begin(), cpus.end());
    for (const double count : cpus) {
        const bool performance = *fewest == *most || count == *most;
        topology.kinds.push_back(performance ? CoreTopology::Kind::performance : CoreTopology::Kind::efficiency);
    }
    return topology;
}

}  // namespace corvatune
