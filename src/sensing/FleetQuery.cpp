/*
 * Builds the PromQL queries for a fleet's figures and turns the server's JSON answers back into
 * readings per machine and time. `buildQueries` tags each query's series with a `corvatune_field`
 * label, and `addSeries` reads that label to find the field a sample belongs to, so answers need
 * no link to their query. `parseAnswers` merges all answers into one map keyed by time and returns
 * its instants in ascending order. A failed answer makes the whole parse fail with a message in
 * `error`.
 */
#include "sensing/FleetQuery.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace corvatune::fleet {
namespace {

using nlohmann::json;

// The CPU rates come as one series per machine and mode, tagged with this name: one rate over
// the CPU series gives both the busy and the total rate.
constexpr std::string_view kCpuModes = "cpuModes";

// The order must match the enumerators of `Field`: casts turn an index here into a field and back.
// The same names travel in the queries and are looked up in the answers.
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "busy", "total", "cpus", "machines", "memTotal", "memAvailable", "wired", "compressed",
    "swapTotal", "swapFree", "majorFaults", "someStall", "fullStall"};

std::optional<Field> fieldNamed(std::string_view name) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (kFieldNames[i] == name) return static_cast<Field>(i);
    }
    return std::nullopt;
}

// `metric{inner,extra}` from the selector's inner part and extra matchers.
std::string series(std::string_view metric, const std::string& inner, std::string_view extra = {}) {
    std::string matchers = inner;
    // The comma goes in only between two parts: `job="node"` and `mode="idle"` join as
    // `{job="node",mode="idle"}`, while an empty inner part gives `{mode="idle"}`.
    if (!extra.empty()) matchers += (matchers.empty() ? "" : ",") + std::string(extra);
    return std::string(metric) + "{" + matchers + "}";
}

// Keeps a reference to the options, so it must not outlive them. `by` is the label list that the
// aggregations keep.
struct Builder {
    const QueryOptions& options;
    std::string inner;
    std::string by;

    std::string rate(const std::string& selected) const {
        // `irate` uses the last two samples inside the window, `rate` the average over all of it,
        // so the window must span at least two samples either way.
        const std::string function = options.latestRate ? "irate" : "rate";
        return function + "(" + selected + "[" + std::to_string(options.windowSeconds) + "s])";
    }
    std::string summed(const std::string& expression, std::string_view aggregation = "sum") const {
        return std::string(aggregation) + " by (" + by + ") (" + expression + ")";
    }
    std::string tagged(std::string_view name, const std::string& expression) const {
        // Aggregating drops the metric name, so this added label is what tells the series of
        // different queries apart.
        return "label_replace(" + expression + ", \"corvatune_field\", \"" + std::string(name) + "\", \"\", \"\")";
    }
    std::string tagged(Field field, const std::string& expression) const {
        return tagged(kFieldNames[static_cast<std::size_t>(field)], expression);
    }
    std::string memory(std::string_view name) const {
        return summed(series("node_memory_" + std::string(name) + "_bytes", inner));
    }
};

}  // namespace

bool validSelector(std::string_view selector, std::string& error) {
    // Checks the braces only; what stands between them is left to the server. The size test comes
    // first because `front` and `back` need a non-empty view.
    if (selector.size() < 2 || selector.front() != '{' || selector.back() != '}') {
        error = "the series selector must be a label selector in braces such as {job=\"node\"}, not '" +
                std::string(selector) + "'";
        return false;
    }
    return true;
}

bool groupsOnServer(const std::string& groupLabel, std::size_t machines) {
    // Strictly more, as in `FleetMapper::arrangeVoices`: at exactly `kMaxVoices` machines each
    // still gets its own voice.
    return !groupLabel.empty() && machines > kMaxVoices;
}

std::string apiTime(long long milliseconds) {
    char text[32];
    // Seconds with three padded decimals: 2005 becomes "2.005".
    std::snprintf(text, sizeof text, "%lld.%03lld", milliseconds / 1000, milliseconds % 1000);
    return text;
}

namespace {

std::string innerMatchers(const QueryOptions& options) {
    // Strips the braces so that more matchers can be appended; `{job="node"}` yields `job="node"`.
    return options.selector.size() >= 2 ? options.selector.substr(1, options.selector.size() - 2) : "";
}

}  // namespace

std::string machineSeries(const QueryOptions& options) {
    // Each CPU has one idle series, so counting these series counts CPUs.
    return series("node_cpu_seconds_total", innerMatchers(options), R"(mode="idle")");
}

std::vector<std::string> buildQueries(const QueryOptions& options) {
    const std::string inner = innerMatchers(options);
    const bool grouped = options.groupOnServer && !options.groupLabel.empty();
    // The group label is kept next to the instance so that the answers still carry it when the
    // server doesn't group.
    const std::string machineLabels = options.groupLabel.empty() ? "instance" : "instance, " + options.groupLabel;
    Builder b{options, inner, grouped ? options.groupLabel : machineLabels};
    const std::string cpu = "node_cpu_seconds_total";
    const std::string idleCpus = machineSeries(options);
    std::vector<std::pair<Field, std::string>> parts = {
        {Field::busyRate, "sum by (" + b.by + ", mode) (" + b.rate(series(cpu, inner)) + ")"},
        {Field::cpus, b.summed(idleCpus, "count")},
        {Field::memTotal, b.memory("MemTotal")},
        {Field::memAvailable, b.memory("MemAvailable")},
        {Field::wired, b.summed(series("", inner, R"(__name__=~"node_memory_(Mlocked|KernelStack|PageTables|SUnreclaim)_bytes")"))},
        {Field::compressed, b.memory("Zswap")},
        {Field::swapTotal, b.memory("SwapTotal")},
        {Field::swapFree, b.memory("SwapFree")},
        {Field::majorFaultRate, b.summed(b.rate(series("node_vmstat_pgmajfault", inner)))},
        // A machine has one series of each: the maximum is its own, a group's is its worst machine's.
        {Field::someStallRate, b.summed(b.rate(series("node_pressure_memory_waiting_seconds_total", inner)), "max")},
        {Field::fullStallRate, b.summed(b.rate(series("node_pressure_memory_stalled_seconds_total", inner)), "max")},
    };
    // The inner count leaves one series per machine and the outer one counts those, so a group of
    // three machines gives 3 however many CPUs they have.
    if (grouped) parts.emplace_back(Field::machines, b.summed("count by (" + machineLabels + ") (" + idleCpus + ")", "count"));
    std::vector<std::string> queries;
    for (const auto& [field, expression] : parts) {
        // The CPU query is filed under `busyRate` but tagged as modes, because `addSeries` derives
        // both the busy and the total rate from it.
        queries.push_back(field == Field::busyRate ? b.tagged(kCpuModes, expression) : b.tagged(field, expression));
    }
    return queries;
}

namespace {

// A sample value as the server writes it: a string such as "0.25", "NaN" or "+Inf".
double sampleValue(const json& pair) {
    // Throws when the element is missing or not a string; `addAnswer` catches this and rejects the
    // answer.
    const std::string& text = pair.at(1).get_ref<const std::string&>();
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be a number: "0.25x" is refused, not read as 0.25.
    if (end == text.c_str() || *end != '\0') throw std::invalid_argument("not a number");
    return value;
}

std::string labelOf(const json& metric, const std::string& name) {
    const auto found = metric.find(name);
    return found != metric.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Adds one series of the answer to the instants, keyed by time in milliseconds.
void addSeries(const json& entry, bool matrix, const std::string& groupLabel, std::map<long long, Instant>& instants) {
    const json& metric = entry.at("metric");
    const std::string name = labelOf(metric, "corvatune_field");
    const auto field = fieldNamed(name);
    const std::string group = groupLabel.empty() ? std::string() : labelOf(metric, groupLabel);
    // Without an instance, a series summed by the group label stands for its group.
    const std::string instance = metric.contains("instance") ? labelOf(metric, "instance") : group;
    const bool cpuMode = name == kCpuModes;
    if ((!field && !cpuMode) || instance.empty()) return;  // not one of ours: ignored
    const std::string mode = labelOf(metric, "mode");
    const bool idle = mode == "idle" || mode == "iowait";
    const Machine machine{instance, group};
    const auto add = [&](const json& pair) {
        const double time = pair.at(0).get<double>();
        // Rounding to milliseconds lets samples of different queries meet in one instant: 1.5 s
        // becomes key 1500.
        Instant& instant = instants[std::llround(time * 1000)];
        instant.time = time;
        Reading& reading = instant.machines[machine];
        if (!cpuMode) {
            reading[*field] = sampleValue(pair);
            return;
        }
        // Each mode adds to the total, and the modes other than idle and iowait to the busy rate.
        const double value = sampleValue(pair);
        for (const Field sum : {Field::totalRate, Field::busyRate}) {
            if (sum == Field::busyRate && idle) continue;
            double& into = reading[sum];
            // NaN stands for no sample yet, and adding to it would stay NaN. Modes idle 3, user
            // 0.5 and system 0.5 end as total 4 and busy 1, a load of 0.25.
            into = std::isnan(into) ? value : into + value;
        }
        // A machine with idle modes alone is thus known to be at rest; a NaN busy rate would make
        // `FleetMapper` treat it as not reporting. Busy modes that follow add to this 0.
        if (idle && std::isnan(reading[Field::busyRate])) reading[Field::busyRate] = 0;
    };
    // An instant query's vector has one pair under `value`, a range query's matrix a list of pairs
    // under `values`.
    if (!matrix) {
        add(entry.at("value"));
        return;
    }
    for (const json& pair : entry.at("values")) add(pair);
}

}  // namespace

std::optional<std::size_t> countLabelValues(std::string_view body) {
    const json answer = json::parse(body, nullptr, false);
    if (!answer.is_object() || answer.value("status", "") != "success") return std::nullopt;
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_array()) return std::nullopt;
    return data->size();
}

namespace {

// Adds every series of one answer to `instants`; false with `error` set when it is not a result.
bool addAnswer(std::string_view body, const std::string& groupLabel, std::map<long long, Instant>& instants,
               std::string& error) {
    // With exceptions turned off, malformed text gives a discarded value, which the next test
    // catches.
    const json answer = json::parse(body, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) {
        error = "its answer is not JSON";
        return false;
    }
    try {
        // A refusal is valid JSON with its own reason, so it is told apart before `data` is
        // touched.
        if (answer.value("status", "") != "success") {
            error = "it refused the query: " + answer.value("error", std::string("no reason given"));
            return false;
        }
        const json& data = answer.at("data");
        const std::string type = data.at("resultType").get<std::string>();
        if (type != "vector" && type != "matrix") throw std::invalid_argument("result type");
        for (const json& entry : data.at("result")) addSeries(entry, type == "matrix", groupLabel, instants);
        return true;
    } catch (const std::exception&) {
        // Missing keys, wrong types and bad numbers all end here. Series added before the failure
        // stay in `instants`, which `parseAnswers` then drops.
        error = "its answer is not a query result";
        return false;
    }
}

}  // namespace

std::optional<std::vector<Instant>> parseAnswers(const std::vector<std::string>& bodies, const std::string& groupLabel,
                                                 std::string& error) {
    std::map<long long, Instant> instants;
    for (const std::string& body : bodies) {
        if (!addAnswer(body, groupLabel, instants, error)) return std::nullopt;
    }
    std::vector<Instant> ordered;
    ordered.reserve(instants.size());
    // The map's keys ascend, so the instants come out in time order whatever the order of the
    // answers.
    for (auto& [ms, instant] : instants) ordered.push_back(std::move(instant));
    return ordered;
}

std::optional<std::vector<Instant>> parseAnswer(std::string_view body, const std::string& groupLabel,
                                                std::string& error) {
    return parseAnswers({std::string(body)}, groupLabel, error);
}

}  // namespace corvatune::fleet
