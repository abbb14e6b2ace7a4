/*
 * Turns each sample pair into a required gain, takes the lowest one over holdWindow_, averages
 * that over window_ and applies the result to the delayed signal, with one gain for both channels.
 * A peak stays in the held minimum at least until it leaves the delay line, so by then every value
 * in the average is low enough. prepare sizes the buffers; reset must follow before rendering, as
 * it sets the indexes and averageSum_ to match.
 */
#include "audio/PeakLimiterNode.h"

#include <algorithm>
#include <cmath>

namespace corvatune {

PeakLimiterNode::PeakLimiterNode(std::string name) : SingleInputNode(std::move(name), 2) {}

float PeakLimiterNode::ceiling() { return static_cast<float>(std::pow(10.0, kCeilingDecibels / 20.0)); }

void PeakLimiterNode::prepare(double sampleRate, std::uint32_t maxFrames) {
    // At 48 kHz this gives 240 samples, a latency of 239, and a holdWindow_ of 1,440. At least 1,
    // since movingAverage divides by it and indexes the window.
    window_ = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(kLookAheadSeconds * sampleRate)));
    holdWindow_ = window_ + static_cast<std::uint32_t>(std::lround(kHoldSeconds * sampleRate));
    releaseCoefficient_ = static_cast<float>(1.0 - std::exp(-1.0 / (kReleaseSeconds * sampleRate)));
    for (auto& line : delayed_) line.assign(window_, 0.0f);
    minimumQueue_.assign(holdWindow_ + 1, Entry{0, 1.0f});
    averageWindow_.assign(window_, 1.0f);
    SingleInputNode::prepare(sampleRate, maxFrames);
}

void PeakLimiterNode::reset() noexcept {
    for (auto& line : delayed_) std::fill(line.begin(), line.end(), 0.0f);
    delayIndex_ = 0;
    queueHead_ = 0;
    queueSize_ = 0;
    sampleNumber_ = 0;
    std::fill(averageWindow_.begin(), averageWindow_.end(), 1.0f);
    averageIndex_ = 0;
    averageSum_ = static_cast<double>(window_);
    envelope_ = 1.0f;
}

// The queue holds gains rising from head to tail, so the head is the minimum: a 0.7 arriving after
// 0.5 and 0.8 removes the 0.8, which can never be the lowest again.
float PeakLimiterNode::heldMinimum(float required) noexcept {
    const std::size_t capacity = minimumQueue_.size();
    const auto wrap = [capacity](std::size_t at) { return at >= capacity ? at - capacity : at; };
    // Drop the entries that no longer bound anything, then those the new value undercuts.
    while (queueSize_ > 0 && minimumQueue_[queueHead_].sample <= sampleNumber_ - holdWindow_) {
        queueHead_ = wrap(queueHead_ + 1);
        --queueSize_;
    }
    while (queueSize_ > 0 && minimumQueue_[wrap(queueHead_ + queueSize_ - 1)].gain >= required) --queueSize_;
    minimumQueue_[wrap(queueHead_ + queueSize_)] = Entry{sampleNumber_, required};
    ++queueSize_;
    return minimumQueue_[queueHead_].gain;
}

float PeakLimiterNode::movingAverage(float value) noexcept {
    averageSum_ += static_cast<double>(value) - averageWindow_[averageIndex_];
    averageWindow_[averageIndex_] = value;
    if (++averageIndex_ == averageWindow_.size()) {
        averageIndex_ = 0;
        // Recount once per window so rounding never accumulates.
        averageSum_ = 0.0;
        for (float v : averageWindow_) averageSum_ += v;
    }
    return static_cast<float>(averageSum_ / static_cast<double>(window_));
}

void PeakLimiterNode::render(const RenderContext& context) noexcept {
    const float* inputs[2] = {input(0), input(1)};
    if (inputs[0] == nullptr) {
        clearOutput(context.frames);
        return;
    }
    const float limit = ceiling();
    float* outputs[2] = {writableOutput(0), writableOutput(1)};
    for (std::uint32_t i = 0; i < context.frames; ++i) {
        const float peak = std::max(std::fabs(inputs[0][i]), std::fabs(inputs[1][i]));
        // With the ceiling at about 0.891, a peak of 2.0 needs a gain of 0.446.
        const float required = peak > limit ? limit / peak : 1.0f;
        const float smoothed = std::min(movingAverage(heldMinimum(required)), 1.0f);
        // Falls at once but rises by a fraction of the gap, so the envelope stays at or below
        // smoothed.
        envelope_ = smoothed < envelope_ ? smoothed : envelope_ + (smoothed - envelope_) * releaseCoefficient_;
        ++sampleNumber_;
        // The averaging makes the gain a hair too low rather than too high; the output delay is
        // window - 1 samples, so the sample leaving now is the oldest one in the line.
        const std::size_t next = delayIndex_ + 1 == window_ ? 0 : delayIndex_ + 1;
        for (int c = 0; c < 2; ++c) {
            std::vector<float>& line = delayed_[c];
            // Written before reading: with a window of 1, next is this same slot.
            line[delayIndex_] = inputs[c][i];
            outputs[c][i] = line[next] * envelope_;
        }
        delayIndex_ = next;
    }
}

}  // namespace corvatune
