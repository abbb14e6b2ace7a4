/*
 * Checks and allocates audio buffers whose channels lie one after another in a single zeroed
 * block.
 */
#include "platform/PcmBuffer.h"

#include <algorithm>

#include "platform/Assert.h"

namespace corvatune {

std::shared_ptr<PcmBuffer> PcmBuffer::make(PcmFormat format, std::uint32_t frameCapacity) {
    const bool validFormat = format.channelCount > 0 && format.channelCount <= kMaxChannels && format.sampleRate > 0.0;
    // Multiplied in 64 bits, so a huge capacity cannot wrap around and slip under the limit.
    const std::uint64_t samples = std::uint64_t{frameCapacity} * format.channelCount;
    if (!validFormat || frameCapacity == 0 || samples > kMaxSamples) return nullptr;
    return std::shared_ptr<PcmBuffer>(new PcmBuffer(format, frameCapacity));
}

PcmBuffer::PcmBuffer(PcmFormat format, std::uint32_t frameCapacity)
    : format_(format), frameCapacity_(frameCapacity),
      samples_(std::size_t{frameCapacity} * format.channelCount, 0.0f) {}

void PcmBuffer::setFrameLength(std::uint32_t frames) { frameLength_ = std::min(frames, frameCapacity_); }

std::size_t PcmBuffer::channelOffset(std::uint32_t channel) const {
    CORVATUNE_ASSERT(channel < format_.channelCount, "PCM channel index out of range");
    // Channels are spaced by capacity, not frame length: with capacity 512, channel 1 starts at
    // sample 512 even if only 100 frames are in use.
    return std::size_t{channel} * frameCapacity_;
}

}  // namespace corvatune
