#include "platform/StreamResampler.h"

#include <samplerate.h>

namespace corvatune {

StreamResampler::StreamResampler(double fromRate, double toRate, std::uint32_t channelCount)
    : ratio_(toRate / fromRate), channelCount_(channelCount) {
    int failure = 0;
    state_ = src_new(SRC_SINC_MEDIUM_QUALITY, static_cast<int>(channelCount), &failure);
    if (state_ == nullptr) error_ = src_strerror(failure);
}

StreamResampler::~StreamResampler() {
    if (state_ != nullptr) src_delete(state_);
}

const std::vector<float>& StreamResampler::convert(const float* interleaved, std::size_t frameCount, bool last) {
    output_.clear();
    if (state_ == nullptr) return output_;
    // Room for this call's share plus what the converter may still hold back.
    const std::size_t room = static_cast<std::size_t>(static_cast<double>(frameCount) * ratio_) + 4096;
    SRC_DATA data{};
    // libsamplerate quietly does nothing for a null input, even one of no frames, and would then
    // never hand over the frames it holds back.
    static const float kNoFrames[1] = {};
    data.data_in = interleaved != nullptr ? interleaved : kNoFrames;
    data.input_frames = static_cast<long>(frameCount);
    data.src_ratio = ratio_;
    data.end_of_input = last ? 1 : 0;
    std::vector<float> piece(room * channelCount_);
    for (;;) {
        data.data_out = piece.data();
        data.output_frames = static_cast<long>(room);
        if (const int failure = src_process(state_, &data); failure != 0) {
            error_ = src_strerror(failure);
            output_.clear();
            return output_;
        }
        output_.insert(output_.end(), piece.begin(), piece.begin() + data.output_frames_gen * channelCount_);
        data.data_in += data.input_frames_used * channelCount_;
        data.input_frames -= data.input_frames_used;
        if (data.input_frames == 0 && (!last || data.output_frames_gen == 0)) return output_;
    }
}

}  // namespace corvatune
