/*
 * Keeps recent tick samples in a ring: `head_` marks the oldest, `count_` says how many are live,
 * and the remaining slots keep their buffers for reuse. The monitor appends, trims by age, then
 * asks for a reference.
 */
#include "sensing/TickHistory.h"

#include <utility>

#include "platform/Assert.h"

namespace corvatune {

TickHistory::TickHistory() : slots_(kCapacity) {}

void TickHistory::reserveTicks(std::size_t cpuCount) {
    // Sizing every slot at once keeps later appends free of allocation.
    for (auto& sample : slots_) sample.cores.reserve(cpuCount);
    reservedCpus_ = cpuCount;
}

void TickHistory::append(double time, std::uint64_t ownCPU, const std::vector<SystemQueries::CpuTicks>& cores) {
    if (cores.size() > reservedCpus_) reserveTicks(cores.size());
    // Must come before `slot(count_)`: with 64 samples held, index 64 would wrap onto the oldest
    // one.
    if (count_ == kCapacity) dropOldest(1);
    Sample& sample = slot(count_);
    ++count_;
    sample.time = time;
    sample.ownCPU = ownCPU;
    sample.cores.clear();
    for (const auto& cpu : cores) sample.cores.push_back({cpu.busy, cpu.busy + cpu.idle, cpu.online});
}

void TickHistory::removeOlderThan(double now, double maxAge) {
    std::size_t kept = 0;
    for (std::size_t index = 0; index < count_; ++index) {
        if (now - slot(index).time > maxAge) continue;
        if (kept != index) std::swap(slot(kept), slot(index));  // swaps storage, no copy
        ++kept;
    }
    count_ = kept;
}

void TickHistory::dropOldest(std::size_t count) {
    CORVATUNE_ASSERT(count <= count_, "cannot drop more samples than the history holds");
    head_ = (head_ + count) % kCapacity;
    count_ -= count;
}

std::size_t TickHistory::referenceIndex(double now, double window) const {
    CORVATUNE_ASSERT(count_ > 0, "a reference needs at least one sample");
    // Going from newest to oldest, the first hit is the youngest that is old enough: ages 0.5,
    // 0.35 and 0.1 with a window of 0.3 give index 1.
    for (std::size_t index = count_; index-- > 0;) {
        if (now - at(index).time >= window) return index;
    }
    return 0;
}

}  // namespace corvatune
