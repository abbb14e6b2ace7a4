#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ProcFile.h"
#include "platform/SystemQueries.h"

namespace corvatune {

/// The clocks read beside the kernel's files. Injectable so that tests on saved files control time.
struct SystemClocks {
    std::function<double()> uptime;                  ///< seconds since boot, suspend included
    std::function<std::uint64_t()> processCpuNanos;  ///< CPU time of this process

    /// CLOCK_BOOTTIME and CLOCK_PROCESS_CPUTIME_ID.
    static SystemClocks real();
};

/// The machine's figures from /proc and /sys under `root` ("/" on a live system, a directory of
/// saved files in tests). The files read on every sample are opened once, in the constructor,
/// and re-read with `pread`: after the first reading of each, a query makes no allocation.
/// A file missing at construction stays a failed query for the instance's lifetime.
/// Thread-safety: not thread-safe; one owner calls it.
class LinuxSystemQueries final : public SystemQueries {
public:
    explicit LinuxSystemQueries(std::string root = "/", SystemClocks clocks = SystemClocks::real());

    double uptime() override;
    std::uint64_t processCpuNanos() override;
    bool readCpuTicks(std::vector<CpuTicks>& ticks) override;
    std::optional<std::uint64_t> physicalMemoryBytes() override;
    std::optional<MemoryFigures> readMemory() override;
    std::optional<std::uint64_t> readPageFaults() override;
    std::optional<int> readPressureLevel() override;
    int logicalCpuCount() override;
    std::optional<std::int64_t> cpuCapacity(int cpu) override;
    std::optional<std::vector<int>> hybridCpus(HybridCoreType type) override;

private:
    std::uint64_t zramMemoryUsed();

    std::string root_;
    SystemClocks clocks_;
    ProcFile stat_;
    ProcFile meminfo_;
    ProcFile vmstat_;
    ProcFile memoryPressure_;
    std::vector<ProcFile> zramStats_;
};

}  // namespace corvatune
