/*
 * Converts per-channel blocks into interleaved frames. prepare allocates the scratch and must run
 * before render, which then only reuses it.
 */
#include "platform/audio/InterleavedRender.h"

#include <algorithm>

namespace corvatune {

void InterleavedRender::prepare(std::uint32_t channelCount) {
    // Channels beyond kMaxChannels are dropped: a request for 10 gives 8.
    channelCount_ = std::min(channelCount, kMaxChannels);
    scratch_.assign(static_cast<std::size_t>(channelCount_) * AudioStreamFormat::kMaxFramesPerBlock, 0.0f);
    for (std::uint32_t c = 0; c < channelCount_; ++c) {
        // Set after assign, which may move the storage. Channel 1 starts at sample 4096.
        channels_[c] = scratch_.data() + static_cast<std::size_t>(c) * AudioStreamFormat::kMaxFramesPerBlock;
    }
}

void InterleavedRender::render(AudioRenderer& renderer, float* out, std::uint32_t frames,
                               const AudioRenderTime& time) noexcept {
    // Keeps the renderer inside its scratch; any frames of `out` beyond the limit stay unwritten.
    frames = std::min(frames, AudioStreamFormat::kMaxFramesPerBlock);
    renderer.render(channels_, channelCount_, frames, time);
    for (std::uint32_t i = 0; i < frames; ++i) {
        for (std::uint32_t c = 0; c < channelCount_; ++c) *out++ = channels_[c][i];
    }
}

}  // namespace corvatune
