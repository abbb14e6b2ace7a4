/*
 * Plays a prepared stereo signal through a node under test and collects its output, so results can
 * be compared across different block sizes. For each block the source renders first and the node
 * second, both with the same context, and the node's output is then appended to the result.
 * Nothing here connects the node to the source, so the caller does that beforehand.
 */
#pragma once

#include <algorithm>
#include <vector>

#include "audio/AudioNode.h"

namespace corvatune::testing {

/// A graph-less source: plays a prepared stereo signal, block after block.
class SignalNode final : public AudioNode {
public:
    SignalNode(std::vector<float> left, std::vector<float> right)
        : AudioNode("signal", 2), left_(std::move(left)), right_(std::move(right)) {}
    bool connectInput(int, const AudioNode&) override { return false; }
    std::vector<const AudioNode*> sources() const override { return {}; }
    void render(const RenderContext& context) noexcept override {
        for (std::uint32_t i = 0; i < context.frames; ++i) {
            // The position comes from the absolute frame number, so the way the stream is cut into
            // blocks cannot change the signal.
            const auto at = static_cast<std::size_t>(context.firstFrame) + i;
            writableOutput(0)[i] = at < left_.size() ? left_[at] : 0.0f;
            writableOutput(1)[i] = at < right_.size() ? right_[at] : 0.0f;
        }
    }

private:
    std::vector<float> left_;
    std::vector<float> right_;
};

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

/// Renders `source` then `node` for `total` frames, cutting the stream into blocks whose sizes
/// cycle through `blocks`. Both nodes must be prepared.
inline Stereo renderInBlocks(AudioNode& source, AudioNode& node, std::size_t total, const std::vector<std::uint32_t>& blocks) {
    Stereo out;
    std::size_t done = 0;
    for (std::size_t b = 0; done < total; ++b) {
        // The last block is cut to fit: a total of 1000 with sizes 512 and 64 gives 512, 64 and
        // 424. The list must not be empty, and needs a nonzero size for the loop to end.
        const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(blocks[b % blocks.size()], total - done));
        const RenderContext context{static_cast<std::int64_t>(done), frames};
        source.render(context);
        node.render(context);
        out.left.insert(out.left.end(), node.output(0), node.output(0) + frames);
        // A mono node has its single channel copied to both sides.
        const float* right = node.output(node.channelCount() > 1 ? 1 : 0);
        out.right.insert(out.right.end(), right, right + frames);
        done += frames;
    }
    return out;
}

}  // namespace corvatune::testing
