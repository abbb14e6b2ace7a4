/*
 * Keeps the output buffers and silence flag that nodes share, and the wiring of nodes with a
 * single input. The buffers get their size in prepare, so it must run before any rendering.
 */
#include "audio/AudioNode.h"

#include <algorithm>

namespace corvatune {

AudioNode::AudioNode(std::string name, std::uint32_t channelCount)
    : name_(std::move(name)), channelCount_(channelCount) {}

void AudioNode::prepare(double sampleRate, std::uint32_t maxFrames) {
    sampleRate_ = sampleRate;
    outputs_.assign(channelCount_, std::vector<float>(maxFrames, 0.0f));
    silent_ = false;
    reset();
}

void AudioNode::clearOutput(std::uint32_t frames) noexcept {
    for (auto& channel : outputs_) std::fill_n(channel.begin(), frames, 0.0f);
}

void AudioNode::outputSilence(std::uint32_t frames) noexcept {
    // The buffers stay zero after a silent block, so a run of silent blocks costs one clear. This
    // relies on subclasses calling markSounding when they write samples.
    if (!silent_) {
        // A longer block than any before would find stale samples past the cleared part.
        for (auto& channel : outputs_) std::fill(channel.begin(), channel.end(), 0.0f);
    }
    (void)frames;
    silent_ = true;
}

bool SingleInputNode::connectInput(int bus, const AudioNode& source) {
    if (bus != 0 || source_ != nullptr) return false;
    source_ = &source;
    return true;
}

std::vector<const AudioNode*> SingleInputNode::sources() const {
    if (source_ == nullptr) return {};
    return {source_};
}

const float* SingleInputNode::input(std::uint32_t channel) const {
    if (source_ == nullptr) return nullptr;
    // For channel 1 of a mono source this gives min(1, 0) = 0, its only channel.
    return source_->output(std::min(channel, source_->channelCount() - 1));
}

}  // namespace corvatune
