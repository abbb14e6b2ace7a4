#include "audio/SoundCache.h"

namespace corvatune {

SharedPcmBuffer SoundCache::find(const std::string& key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : found->second;
}

void SoundCache::file(const std::string& key, SharedPcmBuffer buffer) {
    if (entries_.size() >= kEvictionThreshold) {
        std::erase_if(entries_, [](const auto& entry) { return entry.first.starts_with("bass-"); });
    }
    entries_.insert_or_assign(key, std::move(buffer));
}

}  // namespace corvatune
