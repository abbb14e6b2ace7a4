#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/AudioBackend.h"

namespace corvatune {

/// Renders blocks from an `AudioRenderer`, which fills one buffer per channel, into the
/// interleaved frames a sound server takes, through scratch buffers made up front.
///
/// Thread-safety: `prepare` on the control thread while no block renders; `render` on the audio
/// thread, under the real-time rules.
class InterleavedRender {
public:
    static constexpr std::uint32_t kMaxChannels = 8;

    /// Makes room for `channelCount` channels (at most `kMaxChannels`) of the longest block.
    void prepare(std::uint32_t channelCount);
    std::uint32_t channelCount() const noexcept { return channelCount_; }

    /// Renders `frames` frames (at most `AudioStreamFormat::kMaxFramesPerBlock`) into `out`.
    void render(AudioRenderer& renderer, float* out, std::uint32_t frames,
                const AudioRenderTime& time) noexcept CORVATUNE_NONBLOCKING;

private:
    std::uint32_t channelCount_ = 0;
    std::vector<float> scratch_;
    float* channels_[kMaxChannels] = {};
};

}  // namespace corvatune
