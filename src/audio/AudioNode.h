#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/Realtime.h"

namespace corvatune {

/// Where the block being rendered sits in the stream.
struct RenderContext {
    /// Stream frame of the block's first sample.
    std::int64_t firstFrame = 0;
    std::uint32_t frames = 0;
};

/// One node of the mixing graph: it reads the outputs of the nodes feeding it and writes its
/// own output, one or two channels of at most `maxFrames` frames.
///
/// Thread-safety: wiring (`connectInput`) and `prepare` happen on the building thread before any
/// rendering; `render` and `reset` run on the audio thread (or while no stream runs). Parameter
/// setters of the subclasses are atomic and may be called from any thread.
class AudioNode {
public:
    AudioNode(std::string name, std::uint32_t channelCount);
    virtual ~AudioNode() = default;
    AudioNode(const AudioNode&) = delete;
    AudioNode& operator=(const AudioNode&) = delete;

    const std::string& name() const { return name_; }
    std::uint32_t channelCount() const { return channelCount_; }

    /// Mixers take numbered inputs; every other node has the single input 0.
    virtual bool isMixer() const { return false; }
    /// Wires `source` to input `bus`. Returns false when the node cannot take that input.
    virtual bool connectInput(int bus, const AudioNode& source) = 0;
    /// The nodes feeding this one (for ordering the graph).
    virtual std::vector<const AudioNode*> sources() const = 0;

    /// Allocates for blocks of up to `maxFrames` and clears the state.
    virtual void prepare(double sampleRate, std::uint32_t maxFrames);
    /// Clears the node's memory (delay lines, envelopes, scheduled buffers stay where noted).
    virtual void reset() noexcept {}
    /// Renders one block into `output(0..channelCount)`.
    virtual void render(const RenderContext& context) noexcept CORVATUNE_NONBLOCKING = 0;

    const float* output(std::uint32_t channel) const { return outputs_[channel].data(); }
    double sampleRate() const { return sampleRate_; }
    /// True when the last block rendered is all zeros: consumers may skip it.
    bool isSilent() const { return silent_; }

protected:
    float* writableOutput(std::uint32_t channel) { return outputs_[channel].data(); }
    void clearOutput(std::uint32_t frames) noexcept;
    /// Clears the output (unless it already is) and marks it silent.
    void outputSilence(std::uint32_t frames) noexcept;
    void markSounding() noexcept { silent_ = false; }

private:
    std::string name_;
    std::uint32_t channelCount_;
    double sampleRate_ = 44100.0;
    std::vector<std::vector<float>> outputs_;
    bool silent_ = false;
};

/// A node with one input: effects.
class SingleInputNode : public AudioNode {
public:
    using AudioNode::AudioNode;
    bool connectInput(int bus, const AudioNode& source) override;
    std::vector<const AudioNode*> sources() const override;

protected:
    /// The input's channel `channel`, mono inputs feeding both channels; nullptr when unwired.
    const float* input(std::uint32_t channel) const;

private:
    const AudioNode* source_ = nullptr;
};

}  // namespace corvatune
