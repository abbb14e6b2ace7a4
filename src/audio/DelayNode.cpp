/*
 * Delays two channels through ring buffers with filtered feedback. prepare sizes the rings and
 * must run before render, which indexes them unchecked. The setters store clamped values, and
 * render turns these into sample counts and gains once per block. Both channels share one write
 * position and one crossfade, but each has its own ring and low-pass state.
 */
#include "audio/DelayNode.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvatune {

DelayNode::DelayNode(std::string name) : SingleInputNode(std::move(name), 2) {}

void DelayNode::setDelayTime(double seconds) {
    delayTime_.store(std::clamp(seconds, 0.0, kMaxDelaySeconds), std::memory_order_relaxed);
}
// Staying below 100 percent in either sign keeps the loop gain under 1, so echoes die out.
void DelayNode::setFeedback(double percent) { feedback_.store(std::clamp(percent, -99.0, 99.0), std::memory_order_relaxed); }
void DelayNode::setLowPassCutoff(double hertz) { cutoff_.store(std::max(hertz, 10.0), std::memory_order_relaxed); }
void DelayNode::setWetDryMix(double percent) { wetDry_.store(std::clamp(percent, 0.0, 100.0), std::memory_order_relaxed); }

std::size_t DelayNode::delaySamples(double seconds) const noexcept {
    const auto samples = static_cast<std::size_t>(std::lround(seconds * sampleRate()));
    // At least 1, because render reads before it writes: a delay of 0 would fetch the oldest
    // sample in the ring.
    return std::clamp<std::size_t>(samples, 1, mask_);
}

void DelayNode::prepare(double sampleRate, std::uint32_t maxFrames) {
    std::size_t size = 1;
    while (size < static_cast<std::size_t>(kMaxDelaySeconds * sampleRate) + 2) size <<= 1;
    for (auto& line : lines_) line.assign(size, 0.0f);
    // A power-of-two size lets a bitwise AND wrap the index: 44,100 Hz needs 88,202 slots, so size
    // is 131,072 and mask_ 131,071.
    mask_ = size - 1;
    fadeLength_ = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(kCrossfadeSeconds * sampleRate));
    SingleInputNode::prepare(sampleRate, maxFrames);
}

void DelayNode::reset() noexcept {
    for (auto& line : lines_) std::fill(line.begin(), line.end(), 0.0f);
    writeIndex_ = 0;
    // mask_ is 0 until prepare has run, and std::clamp with bounds 1 and 0 would be undefined.
    currentDelay_ = mask_ == 0 ? 0 : delaySamples(delayTime());
    previousDelay_ = currentDelay_;
    fadeRemaining_ = 0;
    lowPassState_[0] = lowPassState_[1] = 0.0f;
}

void DelayNode::render(const RenderContext& context) noexcept {
    const std::uint32_t frames = context.frames;
    const float* inputs[2] = {input(0), input(1)};
    if (inputs[0] == nullptr) {
        clearOutput(frames);
        return;
    }
    const std::size_t wanted = delaySamples(delayTime());
    const auto feedbackGain = static_cast<float>(feedback() / 100.0);
    const double cutoff = std::min(lowPassCutoff(), 0.49 * sampleRate());
    // Share of the gap to the input closed per sample: 3,500 Hz at 44,100 Hz gives 1 -
    // exp(-0.499), about 0.39.
    const auto lowPass = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * cutoff / sampleRate()));
    const auto wet = static_cast<float>(wetDryMix() / 100.0);
    const float dry = 1.0f - wet;
    float* outputs[2] = {writableOutput(0), writableOutput(1)};

    for (std::uint32_t i = 0; i < frames; ++i) {
        if (fadeRemaining_ == 0 && wanted != currentDelay_) {
            previousDelay_ = currentDelay_;
            currentDelay_ = wanted;
            fadeRemaining_ = fadeLength_;
        }
        // Starts at 0, so the first faded sample still equals the old tap and nothing jumps.
        const float fresh = 1.0f - static_cast<float>(fadeRemaining_) / static_cast<float>(fadeLength_);
        for (int c = 0; c < 2; ++c) {
            const std::vector<float>& line = lines_[c];
            // The unsigned difference may wrap below zero and the mask brings it back: with mask_
            // 7, write index 3 and delay 5 give slot 6.
            float delayed = line[(writeIndex_ - currentDelay_) & mask_];
            if (fadeRemaining_ > 0) {
                const float old = line[(writeIndex_ - previousDelay_) & mask_];
                delayed = old + (delayed - old) * fresh;
            }
            lowPassState_[c] += (delayed - lowPassState_[c]) * lowPass;
            const float x = inputs[c][i];
            lines_[c][writeIndex_] = x + feedbackGain * lowPassState_[c];
            outputs[c][i] = dry * x + wet * lowPassState_[c];
        }
        if (fadeRemaining_ > 0) --fadeRemaining_;
        writeIndex_ = (writeIndex_ + 1) & mask_;
    }
}

}  // namespace corvatune
