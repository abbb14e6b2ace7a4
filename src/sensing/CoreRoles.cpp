/*
 * Splits the CPU numbers into melody and bass groups by core kind and gives the melody cores their
 * keys; `activity` condenses the loads of such a group into one figure.
 */
#include "sensing/CoreRoles.h"

#include <algorithm>

namespace corvatune {

CoreRoles::CoreRoles(const CoreTopology& topology) {
    const int count = static_cast<int>(topology.kinds.size());
    for (int cpu = 0; cpu < count; ++cpu) {
        const bool performance = topology.kinds[static_cast<std::size_t>(cpu)] == CoreTopology::Kind::performance;
        (performance ? melodyCores : bassCores).push_back(cpu);
    }
    // Must come before the keys are dealt, since they depend on the final melody count.
    if (melodyCores.empty()) std::swap(melodyCores, bassCores);

    keyOfCore.assign(static_cast<std::size_t>(count), std::nullopt);
    const int melodyCount = static_cast<int>(melodyCores.size());
    for (int index = 0; index < melodyCount; ++index) {
        keyOfCore[static_cast<std::size_t>(melodyCores[static_cast<std::size_t>(index)])] =
            keyForMelodyCore(index, melodyCount);
    }
}

// With four cores the division is (3 + 14 × i) ÷ 6, giving keys 0, 2, 5 and 7. One core is handled
// apart because m − 1 would be a zero divisor.
int CoreRoles::keyForMelodyCore(int index, int melodyCount) {
    if (melodyCount <= 1) return 0;
    // Up to eight cores spread over keys 0 to 7 (i × 7 ÷ (m − 1), rounded half up); more share keys.
    if (melodyCount <= 8) return (melodyCount - 1 + 14 * index) / (2 * (melodyCount - 1));
    return std::min(8 * index / melodyCount, 7);
}

const CoreRoles& CoreRoles::detected() {
    static const CoreRoles roles(CoreTopology::current());
    return roles;
}

double CoreRoles::activity(std::span<const double> loads, std::span<const int> cores) {
    double busiest = 0;
    double sum = 0;
    int members = 0;
    for (const int core : cores) {
        // Skipped cores are not counted as members either, so they don't dilute the mean.
        if (core < 0 || static_cast<std::size_t>(core) >= loads.size()) continue;
        const double load = loads[static_cast<std::size_t>(core)];
        busiest = std::max(busiest, load);
        sum += load;
        ++members;
    }
    return members == 0 ? 0 : 0.35 * busiest + 0.65 * sum / members;
}

}  // namespace corvatune
