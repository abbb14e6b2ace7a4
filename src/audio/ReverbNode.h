#pragma once

#include <array>
#include <atomic>
#include <vector>

#include "audio/AudioNode.h"

namespace corvatune {

/// A medium-room reverb: a Freeverb network (eight damped comb filters and four all-passes per
/// side, the right side's lines 23 samples longer) after a 20 ms pre-delay. Room size 0.5 and
/// damping 0.33 give a decay of about 1.3 s with the highs dying faster.
///
/// Thread-safety: as AudioNode; the wet/dry mix is atomic and read once per block.
class ReverbNode final : public SingleInputNode {
public:
    static constexpr double kRoomSize = 0.5;
    static constexpr double kDamping = 0.33;
    static constexpr double kPreDelaySeconds = 0.02;

    explicit ReverbNode(std::string name);

    /// 0 = only the input, 100 = only the reverberation.
    void setWetDryMix(double percent);
    double wetDryMix() const { return wetDry_.load(std::memory_order_relaxed); }

    void prepare(double sampleRate, std::uint32_t maxFrames) override;
    void reset() noexcept override;
    void render(const RenderContext& context) noexcept CORVATUNE_NONBLOCKING override;

private:
    // Each filter runs over the whole block in turn: its state stays in registers and the sums
    // are formed in the same order as sample by sample.
    struct Comb {
        std::vector<float> line;
        std::size_t index = 0;
        float filterState = 0.0f;
        void accumulate(const float* input, float* sum, std::uint32_t frames, float feedback, float damping) noexcept;
    };
    struct AllPass {
        std::vector<float> line;
        std::size_t index = 0;
        void process(float* signal, std::uint32_t frames) noexcept;
    };
    struct Side {
        std::array<Comb, 8> combs;
        std::array<AllPass, 4> allPasses;
        void process(const float* input, float* output, std::uint32_t frames, float feedback, float damping) noexcept;
    };

    std::atomic<double> wetDry_{100.0};
    std::vector<float> preDelay_;
    std::size_t preDelayIndex_ = 0;
    std::vector<float> networkInput_;
    std::array<Side, 2> sides_;
};

}  // namespace corvatune
