/*
 * Passes stereo frames from one writing thread to one reading thread without locks. written_ and
 * read_ count frames since the last clear and are masked only when indexing, so their difference
 * is the fill level, and full and empty stay distinct. write advances written_ and read advances
 * read_, each with a release store that pairs with the other side's acquire load.
 */
#include "audio/SampleRing.h"

#include <algorithm>

namespace corvatune {

namespace {
std::uint64_t powerOfTwoAtLeast(std::uint32_t frames) {
    // 64 bits wide, so the shift cannot overflow to 0 and loop forever; 0 frames give 1.
    std::uint64_t size = 1;
    while (size < frames) size <<= 1;
    return size;
}
}  // namespace

SampleRing::SampleRing(std::uint32_t capacityFrames)
    : left_(powerOfTwoAtLeast(capacityFrames), 0.0f),
      right_(powerOfTwoAtLeast(capacityFrames), 0.0f),
      capacity_(powerOfTwoAtLeast(capacityFrames)),
      mask_(capacity_ - 1) {}

std::uint32_t SampleRing::write(const float* left, const float* right, std::uint32_t frames) noexcept {
    const std::uint64_t written = written_.load(std::memory_order_relaxed);
    const std::uint64_t free = capacity_ - (written - read_.load(std::memory_order_acquire));
    // With capacity 8, written 10 and read 5, a write of 4 stores 3 frames at 2 to 4 and drops 1.
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, free));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = (written + i) & mask_;
        left_[at] = left[i];
        right_[at] = right[i];
    }
    written_.store(written + count, std::memory_order_release);
    if (count < frames) dropped_.fetch_add(frames - count, std::memory_order_relaxed);
    return count;
}

std::uint32_t SampleRing::available() const noexcept {
    return static_cast<std::uint32_t>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed));
}

bool SampleRing::read(float* left, float* right, std::uint32_t frames) noexcept {
    if (available() < frames) return false;
    const std::uint64_t start = read_.load(std::memory_order_relaxed);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::size_t at = (start + i) & mask_;
        left[i] = left_[at];
        right[i] = right_[at];
    }
    read_.store(start + frames, std::memory_order_release);
    return true;
}

// The samples stay in place but count as absent; dropped_ keeps its total.
void SampleRing::clear() noexcept {
    written_.store(0, std::memory_order_relaxed);
    read_.store(0, std::memory_order_relaxed);
}

}  // namespace corvatune
