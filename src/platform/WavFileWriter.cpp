/*
 * Streams float audio to disk through libsndfile. After open succeeds, write interleaves the
 * caller's channel arrays chunk by chunk into one scratch buffer, and close flushes and reports
 * late errors. Failures go through fail, which stores the message for error(). The path and the
 * regular-file flag outlive close, so discard can still remove a finished file.
 */
#include "platform/WavFileWriter.h"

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

WavFileWriter::~WavFileWriter() { close(); }

bool WavFileWriter::open(const std::string& path, double sampleRate, std::uint32_t channelCount) {
    // Must come before the resets: close may still need the old path_ for its message.
    close();
    wroteRegularFile_ = false;
    error_.clear();
    framesWritten_ = 0;
    path_ = path;
    if (channelCount == 0 || channelCount > 1024) {
        return fail("unsupported channel count " + std::to_string(channelCount));
    }
    // Written as a negated range so that NaN is refused too, which keeps the cast to int defined.
    // The cast drops a fraction: 44100.7 becomes 44100.
    if (!(sampleRate >= 1.0 && sampleRate <= double{std::numeric_limits<int>::max()})) {
        return fail("unsupported sample rate " + std::to_string(sampleRate));
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = static_cast<int>(channelCount);
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (sf_format_check(&info) == 0) return fail("libsndfile cannot write this WAV format");
    errno = 0;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file_ == nullptr) return fail("cannot write '" + path + "': " + failureReason(nullptr));
    // libsndfile's PEAK chunk carries the time of writing: without it the same audio always gives
    // the same bytes, which is what makes two replays of one trace comparable.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    struct stat status {};
    // Set only once the open has succeeded, so discard never removes a path this writer failed to
    // open.
    wroteRegularFile_ = ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    channelCount_ = channelCount;
    interleaved_.assign(kChunkFrames * channelCount, 0.0f);
    return true;
}

bool WavFileWriter::write(const float* const* channels, std::size_t frameCount) {
    if (file_ == nullptr) return fail("no file is open");
    // 10000 frames go out as 4096, 4096 and 1808. With 0 frames the loop is skipped and the call
    // succeeds.
    for (std::size_t done = 0; done < frameCount;) {
        const std::size_t frames = std::min(kChunkFrames, frameCount - done);
        for (std::size_t i = 0; i < frames; ++i) {
            // In stereo, frame 3 fills slots 6 and 7.
            float* frame = interleaved_.data() + i * channelCount_;
            for (std::uint32_t c = 0; c < channelCount_; ++c) frame[c] = channels[c][done + i];
        }
        errno = 0;
        const sf_count_t written = sf_writef_float(file_, interleaved_.data(), static_cast<sf_count_t>(frames));
        // A short write counts as failure. framesWritten_ then covers only the complete chunks
        // before it, and the file stays open for close or discard.
        if (written != static_cast<sf_count_t>(frames)) {
            return fail("cannot write '" + path_ + "': " + failureReason(file_));
        }
        done += frames;
        framesWritten_ += frames;
    }
    return true;
}

bool WavFileWriter::close() {
    if (file_ == nullptr) return true;
    sf_write_sync(file_);
    // Read before sf_close, which frees the handle the error belongs to. This earlier error takes
    // precedence over the one from closing.
    const int pending = sf_error(file_);
    const int result = sf_close(file_);
    file_ = nullptr;
    interleaved_ = {};
    const int failure = pending != 0 ? pending : result;
    if (failure != 0) return fail("cannot finish '" + path_ + "': " + sf_error_number(failure));
    return true;
}

void WavFileWriter::discard() {
    if (file_ != nullptr) sf_close(file_);
    file_ = nullptr;
    interleaved_ = {};
    if (wroteRegularFile_) ::unlink(path_.c_str());
    // Cleared so that a second discard cannot delete a file created at the same path since.
    wroteRegularFile_ = false;
}

bool WavFileWriter::fail(std::string message) {
    error_ = std::move(message);
    return false;
}

}  // namespace corvatune
