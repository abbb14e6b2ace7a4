#include "platform/SoundFileWriter.h"

#include "platform/StreamResampler.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace corvatune {
namespace {

// Frames interleaved per libsndfile call: bounds the scratch memory for any write size.
constexpr std::size_t kChunkFrames = 4096;

// The system's words when a system call failed (errno cleared before the call), else libsndfile's.
std::string failureReason(SNDFILE* file) {
    if (errno != 0) return std::strerror(errno);
    return sf_strerror(file);
}

}  // namespace

SoundFileWriter::SoundFileWriter() = default;

SoundFileWriter::~SoundFileWriter() { close(); }

bool SoundFileWriter::open(const std::string& path, double sampleRate, std::uint32_t channelCount) {
    close();
    resampler_.reset();
    wroteRegularFile_ = false;
    error_.clear();
    framesWritten_ = 0;
    path_ = path;
    if (channelCount == 0 || channelCount > 1024) {
        return fail("unsupported channel count " + std::to_string(channelCount));
    }
    if (!(sampleRate >= 1.0 && sampleRate <= double{std::numeric_limits<int>::max()})) {
        return fail("unsupported sample rate " + std::to_string(sampleRate));
    }
    const SoundFormat* format = soundFormatFor(path);
    if (format == nullptr) return fail(checkSoundFormat(path));
    const int fileRate = format->codecRate != 0 ? format->codecRate : static_cast<int>(sampleRate);
    SF_INFO info{};
    info.samplerate = fileRate;
    info.channels = static_cast<int>(channelCount);
    info.format = format->libsndfileFormat;
    if (sf_format_check(&info) == 0) {
        return fail("libsndfile cannot write " + std::string(format->name) + " with " + std::to_string(channelCount) +
                    " channels");
    }
    if (fileRate != static_cast<int>(sampleRate)) {
        resampler_ = std::make_unique<StreamResampler>(sampleRate, fileRate, channelCount);
        if (!resampler_->error().empty()) {
            return fail("cannot resample to " + std::to_string(fileRate) + " Hz: " + resampler_->error());
        }
    }
    errno = 0;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file_ == nullptr) return fail("cannot write '" + path + "': " + failureReason(nullptr));
    // libsndfile's PEAK chunk carries the time of writing: without it the same audio always gives
    // the same bytes, which is what makes two replays of one trace comparable.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (resampler_) {
        // The header keeps the rate the music was made at, which a decoder may return to.
        int madeAt = static_cast<int>(sampleRate);
        sf_command(file_, SFC_SET_ORIGINAL_SAMPLERATE, &madeAt, sizeof madeAt);
    }
    // A peak past full scale would otherwise wrap round to the opposite sign in integer samples;
    // float samples keep it as it is.
    if ((info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT) sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    struct stat status {};
    wroteRegularFile_ = ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    channelCount_ = channelCount;
    interleaved_.assign(kChunkFrames * channelCount, 0.0f);
    return true;
}

bool SoundFileWriter::write(const float* const* channels, std::size_t frameCount) {
    if (file_ == nullptr) return fail("no file is open");
    for (std::size_t done = 0; done < frameCount;) {
        const std::size_t frames = std::min(kChunkFrames, frameCount - done);
        for (std::size_t i = 0; i < frames; ++i) {
            float* frame = interleaved_.data() + i * channelCount_;
            for (std::uint32_t c = 0; c < channelCount_; ++c) frame[c] = channels[c][done + i];
        }
        if (!writeInterleaved(interleaved_.data(), frames, false)) return false;
        done += frames;
        framesWritten_ += frames;
    }
    return true;
}

bool SoundFileWriter::writeInterleaved(const float* frames, std::size_t frameCount, bool last) {
    if (resampler_) {
        const std::vector<float>& converted = resampler_->convert(frames, frameCount, last);
        if (!resampler_->error().empty()) return fail("cannot resample '" + path_ + "': " + resampler_->error());
        frames = converted.data();
        frameCount = converted.size() / channelCount_;
    }
    if (frameCount == 0) return true;
    errno = 0;
    const sf_count_t written = sf_writef_float(file_, frames, static_cast<sf_count_t>(frameCount));
    if (written != static_cast<sf_count_t>(frameCount)) {
        return fail("cannot write '" + path_ + "': " + failureReason(file_));
    }
    return true;
}

bool SoundFileWriter::close() {
    if (file_ == nullptr) return true;
    // A resampler holds back its last few frames until it is told the input has ended.
    const bool drained = writeInterleaved(nullptr, 0, true);
    resampler_.reset();
    sf_write_sync(file_);
    const int pending = sf_error(file_);
    const int result = sf_close(file_);
    file_ = nullptr;
    interleaved_ = {};
    const int failure = pending != 0 ? pending : result;
    if (failure != 0 && drained) return fail("cannot finish '" + path_ + "': " + sf_error_number(failure));
    return drained && failure == 0;
}

void SoundFileWriter::discard() {
    if (file_ != nullptr) sf_close(file_);
    file_ = nullptr;
    resampler_.reset();
    interleaved_ = {};
    if (wroteRegularFile_) ::unlink(path_.c_str());
    wroteRegularFile_ = false;
}

bool SoundFileWriter::fail(std::string message) {
    error_ = std::move(message);
    return false;
}

}  // namespace corvatune
