#pragma once

#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "replay/PrometheusHistory.h"

namespace corvatune {

/// `corvatune --trace-from-prometheus URL --from TIME --to TIME --out TRACE.jsonl [--steps N]
/// [--prometheus-match SELECTOR] [--prometheus-group LABEL] [--prometheus-token-file FILE]`:
/// writes a fleet's past as a trace for `--replay`. Main thread only.

struct HistoryOptions {
    HistoryRequest request;
    std::string outPath;
};

/// The options of the command line; on failure `error` holds one line saying what was wrong.
std::optional<HistoryOptions> parseHistoryOptions(const CommandLine& command, std::string& error);

/// Runs the command; returns the exit status (0 done, 1 the server or the file failed, 2 bad arguments).
int runHistory(const CommandLine& command);

}  // namespace corvatune
