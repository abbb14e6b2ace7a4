#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/PcmBuffer.h"

namespace corvatune {

/// The main cache of rendered sounds (drums, keys, bass) by key text. It only grows, except that
/// filing a new entry into a cache already holding kEvictionThreshold or more entries first drops
/// every bass entry: bass notes multiply by note and length, the rest is bounded by the notes in use.
/// A lookup never reorders or evicts anything.
///
/// Thread-safety: none, except `bytes`, which any thread may read. The owner uses it from one
/// serial queue (the conductor's).
class SoundCache {
public:
    static constexpr std::size_t kEvictionThreshold = 220;

    /// The buffer filed under `key`, or nullptr.
    SharedPcmBuffer find(const std::string& key) const;
    /// Applies the eviction rule, then files `buffer` under `key`.
    void file(const std::string& key, SharedPcmBuffer buffer);

    std::size_t size() const { return entries_.size(); }
    bool contains(const std::string& key) const { return entries_.contains(key); }
    /// The sample memory of the buffers held. Any thread.
    std::int64_t bytes() const { return bytes_.load(std::memory_order_relaxed); }

private:
    std::unordered_map<std::string, SharedPcmBuffer> entries_;
    std::atomic<std::int64_t> bytes_{0};
};

}  // namespace corvatune
