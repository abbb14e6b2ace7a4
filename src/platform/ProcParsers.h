#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/SystemQueries.h"

// Hand-written parsers of the kernel's text files: pure functions over the text, allocation-free
// except where they return a list. Thread-safety: all may be called from any thread.

namespace corvatune::proc {

/// /proc/stat: the `cpuN` lines into `ticks`, indexed by N (the aggregate `cpu` line is skipped,
/// numbers the kernel did not list are marked offline). False when no `cpuN` line parses.
bool parseCpuTicks(std::string_view text, std::vector<SystemQueries::CpuTicks>& ticks);

/// The /proc/meminfo lines the memory figures are made from, in bytes.
struct Meminfo {
    std::optional<std::uint64_t> total, available, mlocked, kernelStack, pageTables, slabUnreclaimable,
        zswap, swapTotal, swapFree;
};
Meminfo parseMeminfo(std::string_view text);

/// The value of one `name value` line of /proc/vmstat.
std::optional<std::uint64_t> parseVmstatCounter(std::string_view text, std::string_view name);

/// /proc/pressure/memory as a level: 4 when `full avg10` ≥ 5, 2 when `some avg10` ≥ 5, else 1.
std::optional<int> parsePressureLevel(std::string_view text);

/// Memory used by a zram device (the third figure of its `mm_stat`), in bytes.
std::optional<std::uint64_t> parseZramMemoryUsed(std::string_view text);

/// A kernel CPU list such as "0-3,8,10-11", ascending as written. Nothing when malformed.
std::optional<std::vector<int>> parseCpuList(std::string_view text);

/// A single decimal integer, surrounding white space allowed.
std::optional<std::int64_t> parseInteger(std::string_view text);

}  // namespace corvatune::proc
