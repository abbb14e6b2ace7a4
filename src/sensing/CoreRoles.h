#pragma once

#include <optional>
#include <span>
#include <vector>

#include "sensing/CoreTopology.h"

namespace corvatune {

/// The musical role of every CPU: performance cores are the eight melody keys (spread from the
/// lowest key to the highest), efficiency cores drive the bass. A topology without performance
/// cores makes every CPU a melody core.
/// Thread-safety: a plain value; `detected()` may be called from any thread.
struct CoreRoles {
    std::vector<int> melodyCores;                 ///< ascending
    std::vector<int> bassCores;                   ///< ascending, may be empty
    std::vector<std::optional<int>> keyOfCore;    ///< key 0–7 of each CPU; none for non-melody CPUs

    /// The roles of an empty topology: three empty tables.
    CoreRoles() = default;
    explicit CoreRoles(const CoreTopology& topology);

    /// The roles of `CoreTopology::current()`, computed on first use.
    static const CoreRoles& detected();

    /// How active a group of cores is: 0.35 × its busiest member + 0.65 × its mean. Indices
    /// beyond `loads` are ignored; an empty group is 0.
    static double activity(std::span<const double> loads, std::span<const int> cores);

    /// The key of the i-th of m melody cores.
    static int keyForMelodyCore(int index, int melodyCount);

    friend bool operator==(const CoreRoles&, const CoreRoles&) = default;
};

}  // namespace corvatune
