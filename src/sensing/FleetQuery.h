#pragma once

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvatune {

/// The per-machine figures a fleet's music is made from, as one PromQL expression that the
/// server answers in one go, and the reading of its answers. Every part of the expression is
/// summed by `instance` (and by the group label, when one is given) and tagged with the
/// `corvatune_field` label naming the figure.
/// Pure functions on values; any thread.
namespace fleet {

/// One figure of one machine. Rates are per second.
enum class Field {
    busyRate,        ///< CPU seconds per second in modes other than idle and iowait, all CPUs
    totalRate,       ///< CPU seconds per second in every mode, all CPUs
    cpus,            ///< CPU count
    memTotal,        ///< bytes
    memAvailable,    ///< bytes
    wired,           ///< Mlocked + KernelStack + PageTables + SUnreclaim, bytes
    compressed,      ///< Zswap, bytes
    swapTotal,       ///< bytes
    swapFree,        ///< bytes
    majorFaultRate,  ///< major page faults per second
    someStallRate,   ///< seconds per second some task waited on memory
    fullStallRate,   ///< seconds per second all tasks stalled on memory
};
constexpr std::size_t kFieldCount = 12;

/// The figures of one machine at one instant; NaN where the server had none.
struct Reading {
    std::array<double, kFieldCount> values;
    Reading() { values.fill(std::nan("")); }
    double operator[](Field field) const { return values[static_cast<std::size_t>(field)]; }
    double& operator[](Field field) { return values[static_cast<std::size_t>(field)]; }
};

/// A machine as the server names it.
struct Machine {
    std::string instance;
    std::string group;  ///< the group label's value; empty without one
    friend auto operator<=>(const Machine&, const Machine&) = default;
};

/// Every machine's reading at one instant (seconds since the Unix epoch).
struct Instant {
    double time = 0;
    std::map<Machine, Reading> machines;
};

struct QueryOptions {
    std::string selector = R"({job="node"})";  ///< narrows every series
    std::string groupLabel;                    ///< empty: no grouping label
    /// The rate window in whole seconds. `latestRate` takes the rate between the last two
    /// scrapes in the window (live listening); otherwise the average over the window (history).
    long windowSeconds = 60;
    bool latestRate = true;
};

/// Whether `selector` is a brace-enclosed label selector such as `{job="node"}`; `error` says why not.
bool validSelector(std::string_view selector, std::string& error);

/// The one expression that yields every field of every machine.
std::string buildQuery(const QueryOptions& options);

/// Reads an `/api/v1/query` (vector) or `/api/v1/query_range` (matrix) answer into instants in
/// time order. On failure (not JSON, a query error, an unexpected shape) returns nothing and
/// `error` says what is wrong in a few words. An answer without any series is an empty list.
std::optional<std::vector<Instant>> parseAnswer(std::string_view body, const std::string& groupLabel,
                                                std::string& error);

}  // namespace fleet
}  // namespace corvatune
