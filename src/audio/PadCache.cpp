/*
 * Keeps the pads in a map for lookup and their keys in a queue for eviction. store is the one
 * method that changes either, and both hold the same keys whenever the lock is free. bytes_
 * follows along, adjusted under the lock but readable without it.
 */
#include "audio/PadCache.h"

#include <utility>

namespace corvatune {

SharedPcmBuffer PadCache::find(const std::string& key) const {
    const std::lock_guard guard(lock_);
    const auto found = pads_.find(key);
    return found == pads_.end() ? nullptr : found->second;
}

bool PadCache::contains(const std::string& key) const {
    const std::lock_guard guard(lock_);
    return pads_.contains(key);
}

void PadCache::store(const std::string& key, SharedPcmBuffer buffer) {
    // Replaced and evicted buffers are released after the lock, so a reader never waits on a large free.
    std::vector<SharedPcmBuffer> evicted;
    {
        const std::lock_guard guard(lock_);
        // Counted before the buffer is moved from. Until the subtraction below, bytes() can read
        // high by the pads on their way out.
        bytes_ += sampleBytes(buffer);
        const auto existing = pads_.find(key);
        if (existing != pads_.end()) {
            evicted.push_back(std::exchange(existing->second, std::move(buffer)));
        } else {
            pads_.emplace(key, std::move(buffer));
            order_.push_back(key);
        }
        while (order_.size() > kCapacity) {
            // find cannot miss: each queued key is in the map.
            const auto oldest = pads_.find(order_.front());
            evicted.push_back(std::move(oldest->second));
            pads_.erase(oldest);
            order_.pop_front();
        }
        for (const SharedPcmBuffer& gone : evicted) bytes_ -= sampleBytes(gone);
    }
}

std::size_t PadCache::size() const {
    const std::lock_guard guard(lock_);
    return pads_.size();
}

std::vector<std::string> PadCache::keysOldestFirst() const {
    const std::lock_guard guard(lock_);
    return {order_.begin(), order_.end()};
}

}  // namespace corvatune
