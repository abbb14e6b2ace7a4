#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/SystemQueries.h"

namespace corvatune {

/// The system monitor's short history of raw per-CPU tick counters, oldest first, in a ring of
/// fixed capacity whose tick storage is reused: once every slot has been sized for the CPU count,
/// appending and removing allocate nothing.
/// Thread-safety: not thread-safe; the monitor's owner calls it from one queue.
class TickHistory {
public:
    /// Cumulative counters of one CPU. `online` is false where the CPU was not listed.
    struct Ticks {
        std::uint64_t busy = 0;
        std::uint64_t total = 0;
        bool online = false;
    };

    struct Sample {
        double time = 0;             ///< seconds of uptime
        std::vector<Ticks> cores;    ///< one per CPU number
        std::uint64_t ownCPU = 0;    ///< nanoseconds of this process's CPU time so far
    };

    /// Far above the monitor's call rate over its 2 s span (about 10 calls a second); at higher
    /// rates the oldest samples give way.
    static constexpr std::size_t kCapacity = 64;

    TickHistory();

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    /// The sample at position `index`, 0 being the oldest.
    const Sample& at(std::size_t index) const { return slots_[(head_ + index) % kCapacity]; }
    const Sample& newest() const { return at(count_ - 1); }

    /// Adds a sample as the newest; when full, the oldest is dropped first.
    void append(double time, std::uint64_t ownCPU, const std::vector<SystemQueries::CpuTicks>& cores);
    /// Removes every sample taken more than `maxAge` seconds before `now`, keeping the order.
    void removeOlderThan(double now, double maxAge);
    /// Removes the `count` oldest samples.
    void dropOldest(std::size_t count);
    /// The position of the newest sample at least `window` seconds older than `now`, or of the
    /// oldest sample when none is that old. The history must not be empty.
    std::size_t referenceIndex(double now, double window) const;

private:
    Sample& slot(std::size_t index) { return slots_[(head_ + index) % kCapacity]; }
    void reserveTicks(std::size_t cpuCount);

    std::vector<Sample> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::size_t reservedCpus_ = 0;
};

}  // namespace corvatune
