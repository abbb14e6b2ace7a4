#pragma once

#include <optional>
#include <vector>

#include "platform/SystemQueries.h"

namespace corvatune {

/// Which logical CPU is a performance core and which an efficiency core, index = the CPU number
/// (the order of `SystemMetrics::cores`). Where the kinds cannot be told apart, every CPU counts
/// as a performance core.
/// Thread-safety: a plain value; `current()` may be called from any thread.
struct CoreTopology {
    enum class Kind { performance, efficiency };

    std::vector<Kind> kinds;

    int performanceCount() const;
    int efficiencyCount() const;

    /// Finds the kinds, in order: differing scheduler capacities (the largest are performance
    /// cores), the core lists of a hybrid processor, else all performance.
    static CoreTopology detect(SystemQueries& queries);
    /// `detect` on the live machine.
    static CoreTopology detect();
    /// The live machine's topology, detected on first use and kept for the whole run.
    static const CoreTopology& current();

    static CoreTopology allPerformance(int count);

    friend bool operator==(const CoreTopology&, const CoreTopology&) = default;

private:
    static std::optional<CoreTopology> fromCpuCapacity(SystemQueries& queries, int count);
    static std::optional<CoreTopology> fromHybridCoreLists(SystemQueries& queries, int count);
};

}  // namespace corvatune
