#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SRC_STATE_tag;

namespace corvatune {

/// Converts interleaved float audio from one sample rate to another as it streams, with
/// libsamplerate's sinc converter: the same input always gives the same output, and the
/// converter's own delay is compensated, so the output starts with the first input frame.
///
/// Thread-safety: one thread at a time. It allocates: never use it on the audio thread.
class StreamResampler {
public:
    StreamResampler(double fromRate, double toRate, std::uint32_t channelCount);
    ~StreamResampler();
    StreamResampler(const StreamResampler&) = delete;
    StreamResampler& operator=(const StreamResampler&) = delete;

    /// "" when the converter could be made, else why not.
    const std::string& error() const { return error_; }
    /// Converts `frameCount` interleaved frames; `last` also drains what the converter holds back.
    /// Returns the converted interleaved frames, valid until the next call; empty after a failure.
    const std::vector<float>& convert(const float* interleaved, std::size_t frameCount, bool last);

private:
    SRC_STATE_tag* state_ = nullptr;
    double ratio_;
    std::uint32_t channelCount_;
    std::vector<float> output_;
    std::string error_;
};

}  // namespace corvatune
