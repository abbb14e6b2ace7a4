#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "music/Conductor.h"
#include "sensing/PrometheusPoller.h"

namespace corvatune {

/// `--prometheus URL [--prometheus-interval S] [--prometheus-match SELECTOR] [--prometheus-group
/// LABEL] [--prometheus-token-file FILE]`: where the window, `--headless` and `--metrics` take a
/// fleet's figures from instead of this computer. Main thread only.

/// The poller's options, nothing without `--prometheus`; on a bad option returns nothing and
/// sets `error`.
std::optional<PrometheusPoller::Options> parseFleetOptions(const CommandLine& command, std::string& error);

/// Makes the conductor read `poller`'s figures, with the fleet's topology for the roles.
void useFleet(Conductor::Parts& parts, const std::shared_ptr<PrometheusPoller>& poller);

/// Prints the poller's failure to standard error once per change, and once when it recovers.
class FleetMessages {
public:
    /// True when something was printed.
    bool report(const PrometheusPoller::Status& status, const std::string& server, std::FILE* out = stderr);

private:
    std::string shown_;
};

}  // namespace corvatune
