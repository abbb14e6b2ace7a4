#include "sensing/CoreTopology.h"

#include <algorithm>
#include <cstdint>

#include "platform/LinuxSystemQueries.h"

namespace corvatune {

int CoreTopology::performanceCount() const {
    return static_cast<int>(std::count(kinds.begin(), kinds.end(), Kind::performance));
}

int CoreTopology::efficiencyCount() const {
    return static_cast<int>(std::count(kinds.begin(), kinds.end(), Kind::efficiency));
}

CoreTopology CoreTopology::allPerformance(int count) {
    return {std::vector<Kind>(static_cast<std::size_t>(std::max(count, 0)), Kind::performance)};
}

CoreTopology CoreTopology::detect(SystemQueries& queries) {
    const int count = queries.logicalCpuCount();
    if (auto topology = fromCpuCapacity(queries, count)) return *topology;
    if (auto topology = fromHybridCoreLists(queries, count)) return *topology;
    return allPerformance(count);
}

CoreTopology CoreTopology::detect() {
    LinuxSystemQueries queries;
    return detect(queries);
}

const CoreTopology& CoreTopology::current() {
    static const CoreTopology topology = detect();
    return topology;
}

// Arm big.LITTLE and similar: the scheduler's capacity of each CPU. Only a complete set of values
// that are not all equal tells the kinds apart.
std::optional<CoreTopology> CoreTopology::fromCpuCapacity(SystemQueries& queries, int count) {
    if (count <= 0) return std::nullopt;
    std::vector<std::int64_t> capacities;
    for (int cpu = 0; cpu < count; ++cpu) {
        const auto capacity = queries.cpuCapacity(cpu);
        if (!capacity) return std::nullopt;
        capacities.push_back(*capacity);
    }
    const auto [smallest, largest] = std::minmax_element(capacities.begin(), capacities.end());
    if (*smallest == *largest) return std::nullopt;
    CoreTopology topology;
    for (const auto capacity : capacities) {
        topology.kinds.push_back(capacity == *largest ? Kind::performance : Kind::efficiency);
    }
    return topology;
}

// Intel hybrid processors list their two core types as separate PMU devices. CPU numbers beyond
// `count` decide nothing; a CPU that neither list names leaves the lists unused.
std::optional<CoreTopology> CoreTopology::fromHybridCoreLists(SystemQueries& queries, int count) {
    if (count <= 0) return std::nullopt;
    const auto performance = queries.hybridCpus(SystemQueries::HybridCoreType::performance);
    const auto efficiency = queries.hybridCpus(SystemQueries::HybridCoreType::efficiency);
    if (!performance || !efficiency) return std::nullopt;
    std::vector<std::optional<Kind>> decided(static_cast<std::size_t>(count));
    const auto mark = [&](const std::vector<int>& cpus, Kind kind) {
        for (const int cpu : cpus) {
            if (cpu >= 0 && cpu < count) decided[static_cast<std::size_t>(cpu)] = kind;
        }
    };
    mark(*performance, Kind::performance);
    mark(*efficiency, Kind::efficiency);
    CoreTopology topology;
    for (const auto& kind : decided) {
        if (!kind) return std::nullopt;
        topology.kinds.push_back(*kind);
    }
    return topology;
}

}  // namespace corvatune
