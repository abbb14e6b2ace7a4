#pragma once

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvatune {

/// The per-machine figures a fleet's music is made from, as a few PromQL expressions that the
/// server answers side by side, and the reading of their answers. Every expression is summed by
/// `instance` (and by the group label, when one is given) and tagged with the `corvatune_field`
/// label naming the figure. A large grouped fleet is summed by the group label
/// alone: the server then answers with one reading per group instead of one per machine, which
/// keeps both its work and the answer small.
/// Pure functions on values; any thread.
namespace fleet {

/// The most voices a fleet plays: a larger fleet is grouped into this many.
constexpr std::size_t kMaxVoices = 64;

/// One figure of one machine. Rates are per second.
enum class Field {
    busyRate,        ///< CPU seconds per second in modes other than idle and iowait, all CPUs
    totalRate,       ///< CPU seconds per second in every mode, all CPUs
    cpus,            ///< CPU count
    machines,        ///< machines the reading stands for: asked for only when groups are summed on the server
    memTotal,        ///< bytes
    memAvailable,    ///< bytes
    wired,           ///< Mlocked + KernelStack + PageTables + SUnreclaim, bytes
    compressed,      ///< Zswap, bytes
    swapTotal,       ///< bytes
    swapFree,        ///< bytes
    majorFaultRate,  ///< major page faults per second
    someStallRate,   ///< seconds per second some task waited on memory (a group's: its worst machine's)
    fullStallRate,   ///< seconds per second all tasks stalled on memory (a group's: its worst machine's)
};
constexpr std::size_t kFieldCount = 13;

/// The figures of one machine at one instant; NaN where the server had none.
struct Reading {
    std::array<double, kFieldCount> values;
    Reading() { values.fill(std::nan("")); }
    double operator[](Field field) const { return values[static_cast<std::size_t>(field)]; }
    double& operator[](Field field) { return values[static_cast<std::size_t>(field)]; }
};

/// A machine as the server names it. A group summed on the server reads as one machine whose
/// instance and group are both the group's name.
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
    /// Sums by the group label alone (see `groupsOnServer`); needs a group label.
    bool groupOnServer = false;
};

/// Whether a fleet of `machines` machines is summed by its group label on the server: when it has
/// one and is larger than the voices it is grouped into anyway.
bool groupsOnServer(const std::string& groupLabel, std::size_t machines);

/// Whether `selector` is a brace-enclosed label selector such as `{job="node"}`; `error` says why not.
bool validSelector(std::string_view selector, std::string& error);

/// A time as the query API takes it: seconds since the Unix epoch, to the millisecond.
std::string apiTime(long long milliseconds);

/// The series that name each machine once per CPU: one machine's `instance` value per machine.
std::string machineSeries(const QueryOptions& options);

/// The expressions that together yield every field of every machine: one per figure, so that a
/// server with several cores answers them at once.
std::vector<std::string> buildQueries(const QueryOptions& options);

/// The number of values in an `/api/v1/label/NAME/values` answer, or nothing when it is not one.
std::optional<std::size_t> countLabelValues(std::string_view body);

/// Reads an `/api/v1/query` (vector) or `/api/v1/query_range` (matrix) answer into instants in
/// time order. On failure (not JSON, a query error, an unexpected shape) returns nothing and
/// `error` says what is wrong in a few words. An answer without any series is an empty list.
std::optional<std::vector<Instant>> parseAnswer(std::string_view body, const std::string& groupLabel,
                                                std::string& error);
/// The same for the answers to each of `buildQueries`, read into one list of instants; fails
/// when any of them does.
std::optional<std::vector<Instant>> parseAnswers(const std::vector<std::string>& bodies, const std::string& groupLabel,
                                                 std::string& error);

}  // namespace fleet
}  // namespace corvatune
