/*
 * Wires nodes together and renders them so that sources run before the nodes they feed. Once the
 * nodes are linked and an output is set, prepare walks back from that output to build the render
 * order, and render only runs through that list.
 */
#include "audio/AudioGraph.h"

#include "platform/Assert.h"

namespace corvatune {

// nodes_ is declared before mainMixer_, so the list already exists when attach adds the mixer to
// it.
AudioGraph::AudioGraph() : mainMixer_(&attach<MixerNode>("mainMixer")) {}

int AudioGraph::nextFreeInput(const AudioNode& mixer) const {
    const auto found = busCounters_.find(&mixer);
    return found == busCounters_.end() ? 0 : found->second;
}

std::vector<int> AudioGraph::link(const AudioNode& source, const std::vector<AudioNode*>& destinations) {
    std::vector<int> buses;
    for (AudioNode* destination : destinations) {
        int bus = 0;
        if (destination->isMixer()) bus = busCounters_[destination]++;
        const bool connected = destination->connectInput(bus, source);
        CORVATUNE_ASSERT(connected, "graph input already taken");
        buses.push_back(bus);
    }
    return buses;
}

void AudioGraph::connect(const AudioNode& source, AudioNode& destination) {
    const bool connected = destination.connectInput(0, source);
    CORVATUNE_ASSERT(connected, "graph input already taken");
}

void AudioGraph::prepare(double sampleRate, std::uint32_t maxFrames) {
    CORVATUNE_ASSERT(output_ != nullptr, "graph without output");
    order_.clear();
    std::unordered_map<const AudioNode*, int> state;
    orderFrom(*output_, state);
    for (const auto& node : nodes_) node->prepare(sampleRate, maxFrames);
}

// Depth-first walk with marks: 0 is unvisited, 1 is on the current path, 2 is done. A node is
// added after its sources, so A feeding B feeding the output gives A, B, output. Meeting a 1 again
// means a cycle.
void AudioGraph::orderFrom(AudioNode& node, std::unordered_map<const AudioNode*, int>& state) {
    int& mark = state[&node];
    CORVATUNE_ASSERT(mark != 1, "the audio graph has a cycle");
    if (mark == 2) return;
    mark = 1;
    for (const AudioNode* source : node.sources()) {
        // The graph owns every node, so the const source is one of ours.
        orderFrom(const_cast<AudioNode&>(*source), state);
    }
    state[&node] = 2;
    order_.push_back(&node);
}

void AudioGraph::reset() noexcept {
    for (const auto& node : nodes_) node->reset();
}

void AudioGraph::render(const RenderContext& context) noexcept {
    for (AudioNode* node : order_) node->render(context);
}

}  // namespace corvatune
