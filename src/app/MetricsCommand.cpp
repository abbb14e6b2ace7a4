/*
 * Prints samples of this machine or of a Prometheus fleet until the count is reached, a stop is
 * requested or stdout fails. runMetrics checks every option first and then takes one of two paths:
 * a fleet goes to runFleetMetrics, which prints as the poller completes polls, while the local
 * path describes the machine and samples a SystemMonitor at fixed times. Both paths share the text
 * and JSON formatters. Stop signals are installed before either loop, because both loops end by
 * looking at stopWasRequested.
 */
#include "app/MetricsCommand.h"
#include "app/StopSignals.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/FleetOptions.h"
#include "app/RendererOption.h"
#include "platform/audio/DefaultOutput.h"
#include "sensing/SystemMetricsJson.h"
#include "sensing/SystemMonitor.h"

namespace corvatune {
namespace {

constexpr double kShortestInterval = 0.05;
constexpr double kLongestInterval = 3600;

// Padded to three digits so that columns line up: 0.42 gives " 42%" and 1.0 gives "100%".
std::string percent(double fraction) {
    char text[16];
    std::snprintf(text, sizeof text, "%3.0f%%", fraction * 100);
    return text;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// The levels are 1, 2 and 4, not consecutive numbers, so 3 is unknown too.
const char* pressureName(int level) {
    switch (level) {
        case 1:
            return "normal";
        case 2:
            return "warning";
        case 4:
            return "critical";
        default:
            return "unknown";
    }
}

std::string cpuNames(const std::vector<int>& cpus) {
    std::string text;
    for (const int cpu : cpus) text += (text.empty() ? "cpu" : " cpu") + std::to_string(cpu);
    return text;
}

// The nanosecond difference may be negative and then corrects the seconds: from 10.9 s to 12.1 s
// it is 2 - 0.8 = 1.2.
double secondsSince(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) * 1e-9;
}

// Sleeps until `seconds` after `start` on the monotonic clock; false when interrupted first.
bool sleepUntil(const timespec& start, double seconds) {
    const auto whole = static_cast<time_t>(seconds);
    timespec deadline = start;
    deadline.tv_sec += whole;
    deadline.tv_nsec += static_cast<long>((seconds - static_cast<double>(whole)) * 1e9);
    // clock_nanosleep rejects a nanosecond field of a full second or more. Starting at 10.7 s and
    // adding 0.5 gives 1.2e9 ns, which becomes 11 s and 0.2e9 ns. One carry is enough, since both
    // parts are below one second.
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    while (!stopWasRequested()) {
        // The deadline is absolute, so sleeping again after a signal does not lengthen the wait.
        // The error comes back as the result, not in errno.
        const int result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        // A stop requested just as the deadline passes still counts, so no further sample is
        // printed.
        if (result == 0) return !stopWasRequested();
        if (result != EINTR) return false;
    }
    return false;
}

// Flushes each time so that a reader on a pipe gets every sample at once. The stream's error flag
// is sticky, so an earlier failed write is reported here as well.
bool print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    return std::ferror(stdout) == 0;
}

// The fleet's voices: which machine (or group) plays which key and which drive the bass.
std::string describeFleet(const PrometheusPoller::Status& status) {
    const CoreRoles roles(status.topology);
    std::string text = "Machines: " + std::to_string(status.voiceNames.size()) + " voices\n";
    for (std::size_t voice = 0; voice < status.voiceNames.size(); ++voice) {
        // A voice's index serves as its core number in the roles table. A voice beyond the table's
        // end, or one without a key, is listed as bass.
        const auto key = voice < roles.keyOfCore.size() ? roles.keyOfCore[voice] : std::nullopt;
        text += "  " + status.voiceNames[voice] + (key ? " \u2192 key " + std::to_string(*key) : " \u2192 bass") + "\n";
    }
    return text;
}

// --metrics --prometheus: one sample per poll of the server; a failure is said once per change.
int runFleetMetrics(const MetricsOptions& options, const PrometheusPoller::Options& fleet) {
    const PrometheusPoller poller(fleet);
    FleetMessages messages;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    std::uint64_t seen = 0;
    std::uint64_t describedGood = 0;
    // The count covers failed polls too: with --count 3 and one failure, two samples are printed.
    for (long polled = 0; !stopWasRequested() && (!options.count || polled < *options.count);) {
        // The wait gives up after a quarter of a second so that a stop request is noticed between
        // polls; an unchanged number means that no poll finished.
        const std::uint64_t polls = poller.waitForPoll(seen, 0.25);
        if (polls == seen) continue;
        seen = polls;
        ++polled;
        const PrometheusPoller::Status status = poller.status();
        messages.report(status, poller.server());
        // A failed poll prints no sample, so old figures are not shown as new ones.
        if (!status.error.empty()) continue;
        // The voices are listed while describedGood is still 0, ahead of the first sample. JSON
        // output omits them, as every line there is a sample.
        if (!options.json && describedGood == 0) print(describeFleet(status));
        describedGood = status.goodPolls;
        SystemMetrics metrics;
        poller.latest(metrics);
        if (!print(options.json ? formatMetricsJson(metrics) : formatMetricsText(metrics, secondsSince(start)))) break;
    }
    return 0;
}

}  // namespace

std::optional<MetricsOptions> parseMetricsOptions(const CommandLine& command, std::string& error) {
    if (command.entry == CommandLine::Entry::invalid) {
        error = command.error;
        return std::nullopt;
    }
    MetricsOptions options;
    options.json = command.has("json");
    if (const auto value = command.value("count")) {
        const auto count = parseNumber<long>(*value);
        if (!count || *count < 1) {
            error = "--count needs a whole number of at least 1, not '" + *value + "'";
            return std::nullopt;
        }
        options.count = *count;
    }
    if (const auto value = command.value("interval")) {
        const auto interval = parseNumber<double>(*value);
        // Written as "not inside the range" because comparisons with NaN are false: this form
        // refuses NaN, while testing for "below or above" would let it through.
        if (!interval || !(*interval >= kShortestInterval && *interval <= kLongestInterval)) {
            error = "--interval needs seconds between 0.05 and 3600, not '" + *value + "'";
            return std::nullopt;
        }
        options.intervalSeconds = *interval;
    }
    return options;
}

std::string describeRoles(const CoreTopology& topology, const CoreRoles& roles) {
    const int performance = topology.performanceCount();
    const int efficiency = topology.efficiencyCount();
    std::string text = "Cores: " + std::to_string(topology.kinds.size()) + " logical CPUs, " +
                       std::to_string(performance) + " performance and " + std::to_string(efficiency) +
                       " efficiency\n";
    text += "Melody keys (a busy core plays its key; 0 lowest, 7 highest):\n ";
    for (const int cpu : roles.melodyCores) {
        // The core number indexes keyOfCore without a check, so CoreRoles must keep that table
        // long enough for every melody core.
        text += " cpu" + std::to_string(cpu) + "\u2192key " +
                std::to_string(roles.keyOfCore[static_cast<std::size_t>(cpu)].value_or(0));
    }
    text += "\nBass: ";
    text += roles.bassCores.empty() ? "follows the overall CPU load\n"
                                    : "follows the efficiency cores " + cpuNames(roles.bassCores) + "\n";
    return text;
}

std::string formatMetricsText(const SystemMetrics& m, double elapsed) {
    char head[96];
    // The strings returned by percent live until the end of this statement, which keeps their
    // c_str pointers valid during the call.
    std::snprintf(head, sizeof head, "[%7.1f s] cpu %s  external %s  cores", elapsed, percent(m.cpu).c_str(),
                  percent(m.externalCPU).c_str());
    std::string text = head;
    // Without per-core loads the line says so instead of ending in an empty list.
    if (m.cores.empty()) text += " (measuring)";
    for (const double load : m.cores) text.append(" ").append(percent(load));
    char memory[224];
    std::snprintf(memory, sizeof memory,
                  "\n            memory %.2f of %.2f GiB (%s)  wired %.2f  compressed %.2f  swap %.2f GiB"
                  "  pressure %d %s  activity %.2f\n",
                  m.ramUsedGB, m.ramTotalGB, percent(m.ramUsed).c_str(), m.ramWiredGB, m.ramCompressedGB,
                  m.swapUsedGB, m.pressure, pressureName(m.pressure), m.memActivity);
    return text + memory;
}

std::string formatMetricsJson(const SystemMetrics& m) { return toJson(m).dump() + "\n"; }

int runMetrics(const CommandLine& command) {
    std::string error;
    const auto options = parseMetricsOptions(command, error);
    if (!options) {
        std::fprintf(stderr, "corvatune: %s\n", error.c_str());
        return 2;
    }
    const auto fleet = parseFleetOptions(command, error);
    // An empty `fleet` is also the normal local case, so failure is told by `error` alone. The
    // renderer option is parsed only while `error` is empty, which keeps the first message.
    const auto renderer = error.empty() ? parseRendererOption(command, error) : std::nullopt;
    if (!error.empty()) {
        std::fprintf(stderr, "corvatune: %s\n", error.c_str());
        return 2;
    }
    installStopSignals();
    if (fleet) return runFleetMetrics(*options, *fleet);
    // This machine's window, first, while no thread runs: the probe forks.
    const RendererDecision window = rendererTheWindowWouldUse(renderer);
    print(options->json ? formatRendererJson(window) : formatRendererText(window));
    if (!options->json) {
        print("Audio output: " + describeDefaultOutput() + "\n" + describeRoles(CoreTopology::current(), CoreRoles::detected()) +
              "Figures every " + number(options->intervalSeconds) + " s (Ctrl+C to stop):\n");
    }
    SystemMonitor monitor;
    SystemMetrics priming;  // loads need a first sample to measure from
    // The results of this first round are dropped; the first printed sample then has an earlier
    // one to be compared with.
    monitor.sampleCPU(priming);
    monitor.sampleMemory(priming);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (long printed = 0; !options->count || printed < *options->count; ++printed) {
        // Each deadline is counted from the start and not from the previous sample, so time spent
        // measuring and printing does not add up: an interval of 0.5 gives 0.5, 1.0 and 1.5 s.
        if (!sleepUntil(start, options->intervalSeconds * static_cast<double>(printed + 1))) break;
        SystemMetrics metrics;
        monitor.sampleCPU(metrics);
        monitor.sampleMemory(metrics);
        const std::string line =
            options->json ? formatMetricsJson(metrics) : formatMetricsText(metrics, secondsSince(start));
        if (!print(line)) break;  // the reader went away
    }
    return 0;
}

}  // namespace corvatune
