/*
 * Turns a command line into a request for past figures from a Prometheus server and has them
 * written as a trace file. Options are checked one after another, and the first fault ends parsing
 * with its message in `error`. writeHistoryTrace is called only once the whole command line has
 * been accepted, so a bad argument ends with status 2 and a failed fetch or write with status 1.
 */
#include "app/HistoryCommand.h"

#include <cstdio>

#include "sensing/FleetQuery.h"
#include "sensing/PrometheusClient.h"

namespace corvatune {
namespace {

constexpr long kMostSteps = 1'000'000;

std::optional<double> timeOption(const CommandLine& command, const char* name, std::string& error) {
    const std::string text = command.value(name).value_or("");
    const auto time = parseHistoryTime(text);
    if (!time) error = std::string("--") + name + " needs an RFC 3339 time or a Unix time, not '" + text + "'";
    return time;
}

// Leaves `steps` as it was when the option is absent, so the default of HistoryRequest stands.
// Both ends of the range count: 1 and 1000000 pass, 0 and 1000001 are refused.
bool readSteps(const CommandLine& command, long& steps, std::string& error) {
    const auto text = command.value("steps");
    if (!text) return true;
    const std::optional<long> number = parseNumber<long>(*text);
    if (number && *number >= 1 && *number <= kMostSteps) {
        steps = *number;
        return true;
    }
    error = "--steps needs a whole number from 1 to 1000000, not '" + *text + "'";
    return false;
}

}  // namespace

std::optional<HistoryOptions> parseHistoryOptions(const CommandLine& command, std::string& error) {
    if (command.entry == CommandLine::Entry::invalid) {
        error = command.error;
        return std::nullopt;
    }
    HistoryOptions options;
    HistoryRequest& request = options.request;
    request.url = command.value("trace-from-prometheus").value_or("");
    if (!PrometheusClient::acceptsUrl(request.url, error)) return std::nullopt;
    // Presence is checked before any value is parsed, so a missing option is reported as missing
    // and not as a malformed time. The unconditional dereference of `out` further down relies on
    // this check.
    for (const char* required : {"from", "to", "out"}) {
        if (!command.has(required)) {
            error = std::string("--trace-from-prometheus needs --") + required;
            return std::nullopt;
        }
    }
    const auto from = timeOption(command, "from", error);
    // The second time is parsed only when the first was good; otherwise its message could replace
    // the one about --from.
    const auto to = from ? timeOption(command, "to", error) : std::nullopt;
    if (!from || !to) return std::nullopt;
    // Equal times are refused as well, since they span no time.
    if (*to <= *from) {
        error = "--to must be later than --from";
        return std::nullopt;
    }
    request.from = *from;
    request.to = *to;
    if (!readSteps(command, request.steps, error)) return std::nullopt;
    // Without the option the default selector is kept, and it goes through the same validation as
    // a given one.
    request.selector = command.value("prometheus-match").value_or(request.selector);
    if (!fleet::validSelector(request.selector, error)) return std::nullopt;
    request.groupLabel = command.value("prometheus-group").value_or("");
    if (const auto path = command.value("prometheus-token-file")) {
        const auto token = PrometheusClient::readTokenFile(*path, error);
        if (!token) return std::nullopt;
        request.bearerToken = *token;
    }
    options.outPath = *command.value("out");
    return options;
}

int runHistory(const CommandLine& command) {
    std::string error;
    const auto options = parseHistoryOptions(command, error);
    if (!options) {
        std::fprintf(stderr, "corvatune: %s\n", error.c_str());
        return 2;
    }
    // From here on an empty `error` means success.
    error = writeHistoryTrace(options->request, options->outPath);
    if (error.empty()) return 0;
    std::fprintf(stderr, "corvatune: %s\n", error.c_str());
    return 1;
}

}  // namespace corvatune
