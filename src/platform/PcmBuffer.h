#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace corvatune {

/// Sample rate and channel count of non-interleaved 32-bit float audio.
struct PcmFormat {
    double sampleRate = 44100.0;
    std::uint32_t channelCount = 1;

    static constexpr PcmFormat standard(std::uint32_t channels) { return PcmFormat{44100.0, channels}; }
    friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

/// One float array per channel, a frame capacity and a frame length.
///
/// A buffer is written only by whoever made it, then handed out as `SharedPcmBuffer`
/// (a pointer to const): from then on it is immutable and may be read from any thread.
class PcmBuffer {
public:
    static constexpr std::uint32_t kMaxChannels = 8;
    static constexpr std::uint64_t kMaxSamples = std::uint64_t{1} << 28;

    /// Zero-filled, frame length 0. Returns nullptr for a format without channels or with more
    /// than kMaxChannels, a sample rate that is not positive, or a capacity of 0 or one that
    /// would exceed kMaxSamples in all.
    static std::shared_ptr<PcmBuffer> make(PcmFormat format, std::uint32_t frameCapacity);

    const PcmFormat& format() const { return format_; }
    std::uint32_t channelCount() const { return format_.channelCount; }
    std::uint32_t frameCapacity() const { return frameCapacity_; }
    std::uint32_t frameLength() const { return frameLength_; }
    /// Clamped to the capacity.
    void setFrameLength(std::uint32_t frames);

    float* channelData(std::uint32_t channel) { return samples_.data() + channelOffset(channel); }
    const float* channelData(std::uint32_t channel) const { return samples_.data() + channelOffset(channel); }

private:
    PcmBuffer(PcmFormat format, std::uint32_t frameCapacity);
    std::size_t channelOffset(std::uint32_t channel) const;

    PcmFormat format_;
    std::uint32_t frameCapacity_;
    std::uint32_t frameLength_ = 0;
    std::vector<float> samples_;
};

using SharedPcmBuffer = std::shared_ptr<const PcmBuffer>;

/// The sample memory a buffer holds (its whole capacity), 0 for none.
inline std::int64_t sampleBytes(const SharedPcmBuffer& buffer) {
    return buffer ? static_cast<std::int64_t>(buffer->frameCapacity()) * buffer->channelCount() *
                        static_cast<std::int64_t>(sizeof(float))
                  : 0;
}

}  // namespace corvatune
