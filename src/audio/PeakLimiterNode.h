#pragma once

#include <cstdint>
#include <vector>

#include "audio/AudioNode.h"

namespace corvatune {

/// A look-ahead peak limiter: no output sample exceeds the ceiling. The signal is delayed by the
/// look-ahead; the gain each sample needs is held at its lowest for the hold time, smoothed by
/// a moving average as long as the look-ahead (so the gain is already down when a peak comes
/// out, and never steps), and recovers with the release time constant.
///
/// Thread-safety: as AudioNode; the settings are fixed.
class PeakLimiterNode final : public SingleInputNode {
public:
    static constexpr double kLookAheadSeconds = 0.005;
    static constexpr double kHoldSeconds = 0.025;
    static constexpr double kReleaseSeconds = 0.06;
    static constexpr double kCeilingDecibels = -1.0;

    explicit PeakLimiterNode(std::string name);

    static float ceiling();
    /// Frames between a sample going in and coming out.
    std::uint32_t latencyFrames() const { return window_ - 1; }
    /// The gain applied to the last sample rendered.
    float currentGain() const { return envelope_; }

    void prepare(double sampleRate, std::uint32_t maxFrames) override;
    void reset() noexcept override;
    void render(const RenderContext& context) noexcept CORVATUNE_NONBLOCKING override;

private:
    float heldMinimum(float required) noexcept;
    float movingAverage(float value) noexcept;

    std::uint32_t window_ = 1;
    std::uint32_t holdWindow_ = 1;
    float releaseCoefficient_ = 0.0f;

    std::vector<float> delayed_[2];
    std::size_t delayIndex_ = 0;

    // Monotonic queue of (sample number, required gain) for the running minimum.
    struct Entry {
        std::int64_t sample;
        float gain;
    };
    std::vector<Entry> minimumQueue_;
    std::size_t queueHead_ = 0;
    std::size_t queueSize_ = 0;
    std::int64_t sampleNumber_ = 0;

    std::vector<float> averageWindow_;
    std::size_t averageIndex_ = 0;
    double averageSum_ = 0.0;

    float envelope_ = 1.0f;
};

}  // namespace corvatune
