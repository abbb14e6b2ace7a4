/*
 * Sums the connected sources into two channels, then applies the output volume and the pan to the
 * sum. render only reads what each source has in its output buffers, so sources must render first
 * in every block. Inputs come into being in connectInput; prepare reaches just those that exist,
 * so connect before preparing.
 */
#include "audio/MixerNode.h"

#include <algorithm>

namespace corvatune {

MixerNode::MixerNode(std::string name) : AudioNode(std::move(name), 2) {}

// Grows the list up to bus, so connecting bus 3 first leaves inputs 0 to 2 present with a null
// source. A taken bus is refused, not replaced. The mixer keeps a bare pointer, so the source must
// outlive it.
bool MixerNode::connectInput(int bus, const AudioNode& source) {
    if (bus < 0 || bus >= kMaxInputs) return false;
    while (inputCount() <= bus) inputs_.push_back(std::make_unique<Input>());
    if (inputs_[bus]->source != nullptr) return false;
    inputs_[bus]->source = &source;
    return true;
}

std::vector<const AudioNode*> MixerNode::sources() const {
    std::vector<const AudioNode*> result;
    for (const auto& input : inputs_) {
        if (input->source != nullptr) result.push_back(input->source);
    }
    return result;
}

const AudioNode* MixerNode::inputSource(int bus) const {
    if (bus < 0 || bus >= inputCount()) return nullptr;
    return inputs_[bus]->source;
}

void MixerNode::setInputVolume(int bus, float volume) {
    // A volume set before the bus exists is dropped.
    if (bus < 0 || bus >= inputCount()) return;
    inputs_[bus]->volume.setTarget(volume);
}

float MixerNode::inputVolume(int bus) const {
    if (bus < 0 || bus >= inputCount()) return 0.0f;
    return inputs_[bus]->volume.target();
}

void MixerNode::setPan(float pan) { pan_.store(std::clamp(pan, -1.0f, 1.0f), std::memory_order_relaxed); }

void MixerNode::prepare(double sampleRate, std::uint32_t maxFrames) {
    for (auto& input : inputs_) input->volume.prepare(sampleRate);
    outputVolume_.prepare(sampleRate);
    AudioNode::prepare(sampleRate, maxFrames);
}

void MixerNode::reset() noexcept {
    for (auto& input : inputs_) input->volume.snap();
    outputVolume_.snap();
}

void MixerNode::render(const RenderContext& context) noexcept {
    const std::uint32_t frames = context.frames;
    bool cleared = false;
    float* left = writableOutput(0);
    float* right = writableOutput(1);
    for (auto& input : inputs_) {
        if (input->source == nullptr) continue;
        const AudioNode& source = *input->source;
        if (source.isSilent()) {
            input->volume.snap();  // nothing sounds on this input: no glide to hear
            continue;
        }
        // Clearing waits for the first sounding source; the sum has to start from zero, and a
        // silent block skips this work.
        if (!cleared) {
            clearOutput(frames);
            cleared = true;
        }
        const float* sourceRight = source.output(source.channelCount() > 1 ? 1 : 0);
        input->volume.accumulate(source.output(0), sourceRight, left, right, frames);
    }
    if (!cleared) {
        outputVolume_.snap();
        outputSilence(frames);
        return;
    }
    markSounding();
    outputVolume_.applyInPlace(left, right, frames);
    // Read once, so that the whole block uses one value. A pan of 0.25 scales left by 0.75 and
    // leaves right alone.
    const float balance = pan();
    if (balance > 0.0f) {
        const float gain = 1.0f - balance;
        for (std::uint32_t i = 0; i < frames; ++i) left[i] *= gain;
    } else if (balance < 0.0f) {
        const float gain = 1.0f + balance;
        for (std::uint32_t i = 0; i < frames; ++i) right[i] *= gain;
    }
}

}  // namespace corvatune
