#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/AudioNode.h"
#include "audio/MixerNode.h"

namespace corvatune {

/// A fixed graph of audio nodes rendered in dependency order, ending in one output node, with
/// a main mixer in front of whatever the builder puts after it.
///
/// Mixer inputs are numbered as they are linked: `link` gives each mixer destination its next
/// free input (`busCounters`), so the numbering follows from the order of the calls.
///
/// Thread-safety: build (`attach`, `link`, `connect`, `setOutput`, `prepare`) on one thread
/// before rendering; `render` and `reset` on the audio thread (or while no stream runs).
class AudioGraph {
public:
    AudioGraph();

    template <class Node, class... Args>
    Node& attach(Args&&... args) {
        auto node = std::make_unique<Node>(std::forward<Args>(args)...);
        Node& result = *node;
        nodes_.push_back(std::move(node));
        return result;
    }

    MixerNode& mainMixer() { return *mainMixer_; }
    const MixerNode& mainMixer() const { return *mainMixer_; }

    /// Connects `source` to every destination: a mixer at its next free input, anything else at
    /// input 0. Returns the input numbers used, in the destinations' order.
    std::vector<int> link(const AudioNode& source, const std::vector<AudioNode*>& destinations);
    /// A plain connection to input 0 that does not count as a mixer input.
    void connect(const AudioNode& source, AudioNode& destination);
    /// The next free input of `mixer` as `link` would give it.
    int nextFreeInput(const AudioNode& mixer) const;
    void setOutput(AudioNode& node) { output_ = &node; }
    const AudioNode& output() const { return *output_; }

    /// Orders the nodes that feed the output and allocates their buffers.
    void prepare(double sampleRate, std::uint32_t maxFrames);
    void reset() noexcept;
    void render(const RenderContext& context) noexcept CORVATUNE_NONBLOCKING;

    const std::vector<AudioNode*>& renderOrder() const { return order_; }

private:
    void orderFrom(AudioNode& node, std::unordered_map<const AudioNode*, int>& state);

    std::vector<std::unique_ptr<AudioNode>> nodes_;
    MixerNode* mainMixer_;
    AudioNode* output_ = nullptr;
    std::unordered_map<const AudioNode*, int> busCounters_;
    std::vector<AudioNode*> order_;
};

}  // namespace corvatune
