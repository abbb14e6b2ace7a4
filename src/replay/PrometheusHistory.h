#pragma once

#include <optional>
#include <string>

#include "music/MusicSettings.h"

namespace corvatune {

/// A fleet's past, read from a Prometheus server's `/api/v1/query_range` and written as a trace
/// that `--replay` renders: N instants evenly spaced from `from` to `to`, one step line each, the
/// header's core kinds from the fleet's topology. The figures at each instant follow the fleet
/// rules of `FleetMapper`, with rates averaged over the spacing of the instants (at least a
/// minute, so that a few scrapes fall in every window).
/// Runs on the caller's thread and blocks on the network.

struct HistoryRequest {
    std::string url;
    std::string bearerToken;               ///< empty: none
    std::string selector = R"({job="node"})";
    std::string groupLabel;                ///< empty: group evenly when needed
    double from = 0;                       ///< seconds since the Unix epoch
    double to = 0;
    long steps = 1024;                     ///< at least 1
    MusicSettings settings;                ///< the header's settings
};

/// "2026-12-17T08:00:00Z", "2026-12-17T09:00:00.5+01:00" or a Unix time such as "1798000000.5".
std::optional<double> parseHistoryTime(const std::string& text);

/// Writes the trace to `outPath`. Returns an empty string on success, else one line saying what
/// went wrong (the server named, the token never); nothing is left at `outPath` on failure.
std::string writeHistoryTrace(const HistoryRequest& request, const std::string& outPath);

}  // namespace corvatune
