#pragma once

#include <atomic>
#include <vector>

#include "audio/AudioNode.h"

namespace corvatune {

/// A stereo feedback delay: the delayed signal passes a one-pole low-pass, is fed back into the
/// line with the feedback amount and is mixed with the dry input by the wet/dry ratio.
///
/// A new delay time does not jump the read position (which would click): the output crossfades
/// from the old tap to the new one over `kCrossfadeSeconds`; a change that arrives during a
/// crossfade is taken when it ends.
///
/// Thread-safety: as AudioNode; parameters are atomics read at the start of each block.
class DelayNode final : public SingleInputNode {
public:
    static constexpr double kMaxDelaySeconds = 2.0;
    static constexpr double kCrossfadeSeconds = 0.05;

    explicit DelayNode(std::string name);

    /// Seconds, clamped to 0…kMaxDelaySeconds.
    void setDelayTime(double seconds);
    double delayTime() const { return delayTime_.load(std::memory_order_relaxed); }
    /// Percent of the filtered delayed signal fed back, clamped to -99…99.
    void setFeedback(double percent);
    double feedback() const { return feedback_.load(std::memory_order_relaxed); }
    /// Hz, clamped to 10 Hz…0.49 × rate.
    void setLowPassCutoff(double hertz);
    double lowPassCutoff() const { return cutoff_.load(std::memory_order_relaxed); }
    /// 0 = only the input, 100 = only the delayed signal.
    void setWetDryMix(double percent);
    double wetDryMix() const { return wetDry_.load(std::memory_order_relaxed); }

    void prepare(double sampleRate, std::uint32_t maxFrames) override;
    void reset() noexcept override;
    void render(const RenderContext& context) noexcept CORVATUNE_NONBLOCKING override;

private:
    std::size_t delaySamples(double seconds) const noexcept;

    std::atomic<double> delayTime_{0.3};
    std::atomic<double> feedback_{50.0};
    std::atomic<double> cutoff_{15000.0};
    std::atomic<double> wetDry_{100.0};

    std::vector<float> lines_[2];
    std::size_t mask_ = 0;
    std::size_t writeIndex_ = 0;
    std::size_t currentDelay_ = 0;
    std::size_t previousDelay_ = 0;
    std::uint32_t fadeRemaining_ = 0;
    std::uint32_t fadeLength_ = 1;
    float lowPassState_[2] = {0.0f, 0.0f};
};

}  // namespace corvatune
