#include "audio/ReverbNode.h"

#include <algorithm>
#include <cmath>

namespace corvatune {
namespace {

// The classic tunings, in samples at 44.1 kHz.
constexpr std::array<int, 8> kCombTunings = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> kAllPassTunings = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr float kInputGain = 0.015f;
constexpr float kAllPassFeedback = 0.5f;
// Room size and damping map onto the comb filters as in the original design.
constexpr float kCombFeedback = static_cast<float>(ReverbNode::kRoomSize * 0.28 + 0.7);
constexpr float kCombDamping = static_cast<float>(ReverbNode::kDamping * 0.4);

std::size_t scaled(int samples, double sampleRate) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(samples * sampleRate / 44100.0)));
}

}  // namespace

float ReverbNode::Comb::process(float input, float feedback, float damping) noexcept {
    const float out = line[index];
    filterState = out * (1.0f - damping) + filterState * damping;
    line[index] = input + filterState * feedback;
    if (++index == line.size()) index = 0;
    return out;
}

float ReverbNode::AllPass::process(float input) noexcept {
    const float buffered = line[index];
    line[index] = input + buffered * kAllPassFeedback;
    if (++index == line.size()) index = 0;
    return buffered - input;
}

float ReverbNode::Side::process(float input, float feedback, float damping) noexcept {
    float sum = 0.0f;
    for (Comb& comb : combs) sum += comb.process(input, feedback, damping);
    for (AllPass& allPass : allPasses) sum = allPass.process(sum);
    return sum;
}

ReverbNode::ReverbNode(std::string name) : SingleInputNode(std::move(name), 2) {}

void ReverbNode::setWetDryMix(double percent) { wetDry_.store(std::clamp(percent, 0.0, 100.0), std::memory_order_relaxed); }

void ReverbNode::prepare(double sampleRate, std::uint32_t maxFrames) {
    preDelay_.assign(scaled(static_cast<int>(kPreDelaySeconds * 44100.0), sampleRate), 0.0f);
    for (int side = 0; side < 2; ++side) {
        const int spread = side == 0 ? 0 : kStereoSpread;
        for (std::size_t i = 0; i < kCombTunings.size(); ++i) {
            sides_[side].combs[i].line.assign(scaled(kCombTunings[i] + spread, sampleRate), 0.0f);
        }
        for (std::size_t i = 0; i < kAllPassTunings.size(); ++i) {
            sides_[side].allPasses[i].line.assign(scaled(kAllPassTunings[i] + spread, sampleRate), 0.0f);
        }
    }
    SingleInputNode::prepare(sampleRate, maxFrames);
}

void ReverbNode::reset() noexcept {
    std::fill(preDelay_.begin(), preDelay_.end(), 0.0f);
    preDelayIndex_ = 0;
    for (Side& side : sides_) {
        for (Comb& comb : side.combs) {
            std::fill(comb.line.begin(), comb.line.end(), 0.0f);
            comb.index = 0;
            comb.filterState = 0.0f;
        }
        for (AllPass& allPass : side.allPasses) {
            std::fill(allPass.line.begin(), allPass.line.end(), 0.0f);
            allPass.index = 0;
        }
    }
}

void ReverbNode::render(const RenderContext& context) noexcept {
    const float* left = input(0);
    const float* right = input(1);
    if (left == nullptr) {
        clearOutput(context.frames);
        return;
    }
    const auto wet = static_cast<float>(wetDryMix() / 100.0);
    const float dry = 1.0f - wet;
    float* outLeft = writableOutput(0);
    float* outRight = writableOutput(1);
    for (std::uint32_t i = 0; i < context.frames; ++i) {
        // The network is fed the mono sum, delayed.
        const float delayed = preDelay_[preDelayIndex_];
        preDelay_[preDelayIndex_] = (left[i] + right[i]) * kInputGain;
        if (++preDelayIndex_ == preDelay_.size()) preDelayIndex_ = 0;
        const float reverbLeft = sides_[0].process(delayed, kCombFeedback, kCombDamping);
        const float reverbRight = sides_[1].process(delayed, kCombFeedback, kCombDamping);
        outLeft[i] = wet * reverbLeft + dry * left[i];
        outRight[i] = wet * reverbRight + dry * right[i];
    }
}

}  // namespace corvatune
