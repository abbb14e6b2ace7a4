/*
 * Turns the --prometheus options into poller settings, puts the fleet's figures into the
 * conductor's parts and prints changes in the poller's state. Parsing stops at the first bad value
 * and returns nothing with `error` filled; without --prometheus it also returns nothing, and
 * `error` stays empty unless a dependent option was given. Callers therefore have to read `error`
 * to tell the two apart.
 */
#include "app/FleetOptions.h"

#include "music/FigureSources.h"
#include "sensing/PrometheusClient.h"

namespace corvatune {
namespace {

constexpr double kShortestInterval = 0.5;
constexpr double kLongestInterval = 3600;

}  // namespace

std::optional<PrometheusPoller::Options> parseFleetOptions(const CommandLine& command, std::string& error) {
    error.clear();
    const auto url = command.value("prometheus");
    if (!url) {
        for (const char* name : {"prometheus-interval", "prometheus-match", "prometheus-group", "prometheus-token-file"}) {
            if (command.has(name)) error = std::string("--") + name + " needs --prometheus URL";
        }
        return std::nullopt;
    }
    PrometheusPoller::Options options;
    options.url = *url;
    if (!PrometheusClient::acceptsUrl(options.url, error)) return std::nullopt;
    if (const auto text = command.value("prometheus-interval")) {
        const std::optional<double> seconds = parseNumber<double>(*text);
        // The range is tested in its positive form and negated, so a NaN, which fails both
        // comparisons, is refused as well.
        if (!seconds || !(*seconds >= kShortestInterval && *seconds <= kLongestInterval)) {
            error = "--prometheus-interval needs seconds between 0.5 and 3600, not '" + *text + "'";
            return std::nullopt;
        }
        options.intervalSeconds = *seconds;
    }
    options.query.selector = command.value("prometheus-match").value_or(options.query.selector);
    if (!fleet::validSelector(options.query.selector, error)) return std::nullopt;
    options.query.groupLabel = command.value("prometheus-group").value_or("");
    if (const auto path = command.value("prometheus-token-file")) {
        const auto token = PrometheusClient::readTokenFile(*path, error);
        if (!token) return std::nullopt;
        options.bearerToken = *token;
    }
    return options;
}

void useFleet(Conductor::Parts& parts, const std::shared_ptr<PrometheusPoller>& poller) {
    Conductor::Source figures = fleetFigures(poller);
    parts.monitor = std::move(figures.monitor);
    parts.roles = std::move(figures.roles);
    parts.rolesForCount = std::move(figures.rolesForCount);
}

bool FleetMessages::report(const PrometheusPoller::Status& status, const std::string& server, std::FILE* out) {
    // Nothing is said while no poll is counted or the error text is unchanged. As shown_ starts
    // empty, a first poll that succeeds prints nothing; a failure prints once, and a later success
    // prints the recovery line.
    if (status.polls == 0 || status.error == shown_) return false;
    if (status.error.empty()) {
        std::fprintf(out, "corvatune: the Prometheus server at %s answers again\n", server.c_str());
    } else {
        std::fprintf(out, "corvatune: %s\n", status.error.c_str());
    }
    std::fflush(out);
    shown_ = status.error;
    return true;
}

}  // namespace corvatune
