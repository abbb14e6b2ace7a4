#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

namespace corvatune {

/// A gain set from any thread and followed sample by sample on the audio thread, so that a
/// change never steps (no zipper noise). The follow is a one-pole glide of about 5 ms; because
/// it advances per sample, a signal gives the same output whatever the block sizes.
///
/// Thread-safety: `setTarget`/`target` from any thread; `prepare`, `snap`, `apply*` on the
/// audio thread (or while no stream runs).
class SmoothedGain {
public:
    static constexpr double kGlideSeconds = 0.005;

    explicit SmoothedGain(float initial = 1.0f) : target_(initial), current_(initial) {}

    void setTarget(float gain) { target_.store(gain, std::memory_order_relaxed); }
    float target() const { return target_.load(std::memory_order_relaxed); }

    void prepare(double sampleRate) {
        coefficient_ = static_cast<float>(1.0 - std::exp(-1.0 / (kGlideSeconds * sampleRate)));
        snap();
    }
    /// Jumps to the target (at a stream start, nothing is sounding to click).
    void snap() noexcept { current_ = target(); }
    float current() const noexcept { return current_; }

    /// left[i] *= gain and right[i] *= gain (right may be null), gliding once per frame.
    void applyInPlace(float* left, float* right, std::uint32_t frames) noexcept {
        const float goal = target();
        if (current_ == goal) {
            if (goal == 1.0f) return;
            for (std::uint32_t i = 0; i < frames; ++i) left[i] *= goal;
            if (right != nullptr) {
                for (std::uint32_t i = 0; i < frames; ++i) right[i] *= goal;
            }
            return;
        }
        for (std::uint32_t i = 0; i < frames; ++i) {
            const float gain = step(goal);
            left[i] *= gain;
            if (right != nullptr) right[i] *= gain;
        }
    }

    /// Adds the source times the gain into a stereo destination; a mono source passes
    /// `sourceRight` == `sourceLeft`.
    void accumulate(const float* sourceLeft, const float* sourceRight, float* __restrict left,
                    float* __restrict right, std::uint32_t frames) noexcept {
        const float goal = target();
        if (current_ == goal) {
            if (goal == 0.0f) return;
            for (std::uint32_t i = 0; i < frames; ++i) left[i] += sourceLeft[i] * goal;
            for (std::uint32_t i = 0; i < frames; ++i) right[i] += sourceRight[i] * goal;
            return;
        }
        for (std::uint32_t i = 0; i < frames; ++i) {
            const float gain = step(goal);
            left[i] += sourceLeft[i] * gain;
            right[i] += sourceRight[i] * gain;
        }
    }

    /// The next sample's gain.
    float step(float goal) noexcept {
        current_ += (goal - current_) * coefficient_;
        if (std::fabs(goal - current_) < 1e-6f) current_ = goal;
        return current_;
    }

private:
    std::atomic<float> target_;
    float current_;
    float coefficient_ = 0.005f;
};

}  // namespace corvatune
