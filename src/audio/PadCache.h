#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/PcmBuffer.h"

namespace corvatune {

/// Rendered pads by key text, at most kCapacity of them, evicted first-in-first-out by the time a
/// key was first stored. Storing a key again replaces its buffer and keeps its place; a lookup never
/// changes the order.
///
/// Thread-safety: every method may be called from any thread. One internal lock guards the map and
/// the order; it is held only for the few statements of each method and never while rendering or
/// calling out.
class PadCache {
public:
    static constexpr std::size_t kCapacity = 16;

    /// The buffer stored under `key`, or nullptr.
    SharedPcmBuffer find(const std::string& key) const;
    bool contains(const std::string& key) const;
    void store(const std::string& key, SharedPcmBuffer buffer);

    std::size_t size() const;
    /// The sample memory of the pads held. Any thread, without the lock.
    std::int64_t bytes() const { return bytes_.load(std::memory_order_relaxed); }
    /// The keys held, oldest first.
    std::vector<std::string> keysOldestFirst() const;

private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, SharedPcmBuffer> pads_;
    std::deque<std::string> order_;
    std::atomic<std::int64_t> bytes_{0};
};

}  // namespace corvatune
