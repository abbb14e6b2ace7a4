#pragma once

// Helpers for tests that run the real program as a child process and watch it from outside:
// its env-gated diagnostics lines, its memory and descriptors in /proc, and the loudness of what
// reached the sound server.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvatune::testing {

/// One "diagnostics …" line of CORVATUNE_DIAGNOSTICS=1.
struct Diagnostics {
    std::int64_t lateSteps = 0;
    std::int64_t resyncs = 0;
    std::int64_t underruns = 0;
    bool playing = false;
    std::int64_t soundCacheKiB = 0;
    std::int64_t heapFreeKiB = 0;
    std::int64_t residentKiB = -1;           ///< the process's resident memory, at the same moment
    std::optional<std::int64_t> frames;      ///< the window only
    std::optional<std::int64_t> framesAtMs;  ///< the window only: when `frames` was counted, CLOCK_MONOTONIC
    std::optional<bool> visuals;             ///< the window only: pictures and output analysis running
    std::string mode;                        ///< "full" or "mini", the window only
    std::string error;
};

/// The line's figures, or nothing for any other line (or a malformed one).
std::optional<Diagnostics> parseDiagnostics(std::string_view line);
/// Every diagnostics line in the file so far, in order.
std::vector<Diagnostics> readDiagnostics(const std::string& path);

/// What /proc tells of a running process: resident memory and open descriptors.
struct ProcessFigures {
    std::int64_t residentKiB = -1;
    int openDescriptors = -1;
};
std::optional<ProcessFigures> processFigures(pid_t pid);

double rms(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX);

}  // namespace corvatune::testing
