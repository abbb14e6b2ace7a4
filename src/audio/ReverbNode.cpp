/*
 * Feeds the delayed mono sum of the input through two independent filter chains, one per output
 * side, and blends the result with the dry input. In each side the combs run in parallel, all
 * reading the same feed and adding into the output, and the all-passes then run in series, in
 * place. Line contents and indexes carry over from block to block. prepare sizes the lines and
 * reset zeroes them with their indexes, so reset has to follow a change of size; render's frames
 * must not exceed maxFrames.
 */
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
// With the constants in the class, the feedback comes to 0.84 and the damping to 0.132.
constexpr float kCombDamping = static_cast<float>(ReverbNode::kDamping * 0.4);

// Keeps delay times the same at other rates: 1116 becomes 1215 at 48 kHz. At least 1, as the
// filters read a slot before they advance.
std::size_t scaled(int samples, double sampleRate) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(samples * sampleRate / 44100.0)));
}

}  // namespace

// out is read before its slot is overwritten, so the delay equals the line length. The low-passed
// state is what feeds back: an impulse of 1 comes out as 1, then one pass later as 0.868 × 0.84 =
// 0.729.
void ReverbNode::Comb::accumulate(const float* input, float* sum, std::uint32_t frames, float feedback,
                                  float damping) noexcept {
    float* data = line.data();
    const std::size_t size = line.size();
    std::size_t at = index;
    float state = filterState;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float out = data[at];
        state = out * (1.0f - damping) + state * damping;
        data[at] = input[i] + state * feedback;
        if (++at == size) at = 0;
        sum[i] += out;
    }
    index = at;
    filterState = state;
}

// An impulse of 1 leaves as -1 at once, then as 1, 0.5 and 0.25, a line length apart.
void ReverbNode::AllPass::process(float* signal, std::uint32_t frames) noexcept {
    float* data = line.data();
    const std::size_t size = line.size();
    std::size_t at = index;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float buffered = data[at];
        // Must come before signal[i] is overwritten, as it needs the input.
        data[at] = signal[i] + buffered * kAllPassFeedback;
        if (++at == size) at = 0;
        signal[i] = buffered - signal[i];
    }
    index = at;
}

void ReverbNode::Side::process(const float* input, float* output, std::uint32_t frames, float feedback,
                               float damping) noexcept {
    // The combs only add, so the sum has to start at zero.
    std::fill_n(output, frames, 0.0f);
    for (Comb& comb : combs) comb.accumulate(input, output, frames, feedback, damping);
    for (AllPass& allPass : allPasses) allPass.process(output, frames);
}

ReverbNode::ReverbNode(std::string name) : SingleInputNode(std::move(name), 2) {}

void ReverbNode::setWetDryMix(double percent) { wetDry_.store(std::clamp(percent, 0.0, 100.0), std::memory_order_relaxed); }

void ReverbNode::prepare(double sampleRate, std::uint32_t maxFrames) {
    preDelay_.assign(scaled(static_cast<int>(kPreDelaySeconds * 44100.0), sampleRate), 0.0f);
    networkInput_.assign(maxFrames, 0.0f);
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
    const std::uint32_t frames = context.frames;
    // The network is fed the mono sum, delayed.
    float* feed = networkInput_.data();
    for (std::uint32_t i = 0; i < frames; ++i) {
        feed[i] = preDelay_[preDelayIndex_];
        preDelay_[preDelayIndex_] = (left[i] + right[i]) * kInputGain;
        if (++preDelayIndex_ == preDelay_.size()) preDelayIndex_ = 0;
    }
    float* outLeft = writableOutput(0);
    float* outRight = writableOutput(1);
    sides_[0].process(feed, outLeft, frames, kCombFeedback, kCombDamping);
    sides_[1].process(feed, outRight, frames, kCombFeedback, kCombDamping);
    const auto wet = static_cast<float>(wetDryMix() / 100.0);
    // Fully wet, the mix would change nothing.
    if (wet == 1.0f) return;
    const float dry = 1.0f - wet;
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The input is read again here, so it must not share buffers with the output.
        outLeft[i] = wet * outLeft[i] + dry * left[i];
        outRight[i] = wet * outRight[i] + dry * right[i];
    }
}

}  // namespace corvatune
