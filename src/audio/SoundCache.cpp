/*
 * Keeps rendered buffers by key with a running byte total, adjusted on each insertion, replacement
 * and eviction.
 */
#include "audio/SoundCache.h"

namespace corvatune {

SharedPcmBuffer SoundCache::find(const std::string& key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : found->second;
}

void SoundCache::file(const std::string& key, SharedPcmBuffer buffer) {
    if (entries_.size() >= kEvictionThreshold) {
        std::erase_if(entries_, [this](const auto& entry) {
            if (!entry.first.starts_with("bass-")) return false;
            bytes_ -= sampleBytes(entry.second);
            return true;
        });
    }
    bytes_ += sampleBytes(buffer);
    // Looked up after the eviction, so the size of a bass entry dropped there is not subtracted
    // twice.
    if (const auto existing = entries_.find(key); existing != entries_.end()) bytes_ -= sampleBytes(existing->second);
    entries_.insert_or_assign(key, std::move(buffer));
}

}  // namespace corvatune
