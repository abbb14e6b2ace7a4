#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace corvatune {

/// The machine's figures as plain queries: the logic of the system monitor and of the core
/// topology sits above this interface and builds without the platform. Every query may fail
/// (nothing, or false); callers keep their last figures then.
///
/// Thread-safety: an instance is not thread-safe. The monitor's owner calls its instance from one
/// queue; topology detection uses its own short-lived instance.
class SystemQueries {
public:
    /// Cumulative tick counts of one logical CPU since boot.
    struct CpuTicks {
        std::uint64_t busy = 0;  ///< user + nice + system + irq + softirq + steal
        std::uint64_t idle = 0;  ///< idle + iowait
        bool online = false;     ///< false for a CPU number the kernel did not list (offline)
    };

    /// Memory figures in bytes.
    struct MemoryFigures {
        std::uint64_t usedBytes = 0;        ///< total less what is available without swapping
        std::uint64_t wiredBytes = 0;       ///< memory the kernel cannot page out
        std::uint64_t compressedBytes = 0;  ///< memory held by compressed swap (zswap, zram)
        std::optional<std::uint64_t> swapUsedBytes;  ///< nothing when the machine does not say
    };

    /// Which list of an Intel hybrid processor's PMU devices to read.
    enum class HybridCoreType { performance, efficiency };

    virtual ~SystemQueries() = default;

    /// Seconds since boot, monotonic, including time spent suspended.
    virtual double uptime() = 0;
    /// Nanoseconds of CPU time this process has consumed.
    virtual std::uint64_t processCpuNanos() = 0;

    /// Fills `ticks` with one entry per CPU number, 0 up to the highest online CPU (reusing the
    /// vector's storage). False when the counters cannot be read.
    virtual bool readCpuTicks(std::vector<CpuTicks>& ticks) = 0;

    /// Physical memory in bytes, or nothing.
    virtual std::optional<std::uint64_t> physicalMemoryBytes() = 0;
    virtual std::optional<MemoryFigures> readMemory() = 0;
    /// Page faults since boot.
    virtual std::optional<std::uint64_t> readPageFaults() = 0;
    /// 1 normal, 2 some tasks stalled on memory, 4 all tasks stalled; nothing when unavailable.
    virtual std::optional<int> readPressureLevel() = 0;

    /// The number of logical CPUs the per-CPU figures are laid out for.
    virtual int logicalCpuCount() = 0;
    /// The scheduler's relative capacity of CPU `cpu`, or nothing when the kernel does not say.
    virtual std::optional<std::int64_t> cpuCapacity(int cpu) = 0;
    /// The CPU numbers of one core type of a hybrid processor, or nothing on other machines.
    virtual std::optional<std::vector<int>> hybridCpus(HybridCoreType type) = 0;
};

}  // namespace corvatune
