#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace corvatune {

/// A single-producer single-consumer ring of stereo frames (wait-free, no allocation after
/// construction). When full, writes keep what fits and drop the rest.
///
/// Thread-safety: `write` from one producer thread (the audio thread), `read`/`available` from
/// one consumer thread; `clear` only while neither runs.
class SampleRing {
public:
    /// The capacity is rounded up to a power of two.
    explicit SampleRing(std::uint32_t capacityFrames);

    /// Returns the frames written.
    std::uint32_t write(const float* left, const float* right, std::uint32_t frames) noexcept;
    std::uint32_t available() const noexcept;
    /// Reads exactly `frames` frames when that many are available; returns false otherwise.
    bool read(float* left, float* right, std::uint32_t frames) noexcept;
    void clear() noexcept;
    std::uint64_t droppedFrames() const noexcept { return dropped_.load(std::memory_order_relaxed); }

private:
    std::vector<float> left_;
    std::vector<float> right_;
    std::uint64_t capacity_;
    std::uint64_t mask_;
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace corvatune
