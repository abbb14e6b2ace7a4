#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "sensing/CoreRoles.h"
#include "sensing/CoreTopology.h"
#include "sensing/SystemMetrics.h"

namespace corvatune {

/// `corvatune --metrics [--json] [--count N] [--interval S]`: prints the live figures the music is
/// made from, so a user can see why it sounds as it does. Main thread only.

struct MetricsOptions {
    bool json = false;               ///< one JSON object per sample instead of text
    std::optional<long> count;       ///< samples to print; nothing = until interrupted
    double intervalSeconds = 0.5;    ///< time between samples
};

/// The options of a `--metrics` command line; on failure `error` holds one line saying what was wrong.
std::optional<MetricsOptions> parseMetricsOptions(const CommandLine& command, std::string& error);

/// The detected core kinds and which cores play which key and which drive the bass.
std::string describeRoles(const CoreTopology& topology, const CoreRoles& roles);

/// One sample as readable text (two lines), `elapsed` seconds after the start.
std::string formatMetricsText(const SystemMetrics& metrics, double elapsed);

/// One sample as a JSON object on one line, with the field names of `SystemMetrics`; a figure
/// that is not a number is null.
std::string formatMetricsJson(const SystemMetrics& metrics);

/// Runs the command; returns the exit status (0 also when interrupted, 2 for bad arguments).
int runMetrics(const CommandLine& command);

}  // namespace corvatune
