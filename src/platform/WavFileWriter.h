#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag;

namespace corvatune {

/// Writes 32-bit float WAV files from non-interleaved channel arrays (any channel count libsndfile
/// takes; more than two channels are written as extensible WAV by libsndfile).
/// Failures never throw: each call returns false and `error()` holds one line saying why.
/// Destroying an open writer closes the file properly (what was written is kept); `discard()`
/// closes it and removes the file instead.
///
/// Thread-safety: one writer is used by one thread at a time. It does file I/O and allocates:
/// never use it on the audio thread.
class WavFileWriter {
public:
    WavFileWriter() = default;
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    /// Creates (or truncates) `path`. Closes a file that was still open first.
    bool open(const std::string& path, double sampleRate, std::uint32_t channelCount);
    /// Appends `frameCount` frames; `channels` holds one pointer per channel, `channelCount()` of them.
    bool write(const float* const* channels, std::size_t frameCount);
    /// Finishes the header and closes. True when there was nothing to close.
    bool close();
    /// Closes and deletes the file last opened, also after a failed write or close. Only a regular
    /// file is deleted: a device or pipe the caller named is left alone.
    void discard();

    bool isOpen() const { return file_ != nullptr; }
    std::uint32_t channelCount() const { return channelCount_; }
    std::uint64_t framesWritten() const { return framesWritten_; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    bool fail(std::string message);

    sf_private_tag* file_ = nullptr;
    std::string path_;
    bool wroteRegularFile_ = false;  ///< the last opened path is a regular file this writer wrote
    std::uint32_t channelCount_ = 0;
    std::uint64_t framesWritten_ = 0;
    std::vector<float> interleaved_;
    std::string error_;
};

}  // namespace corvatune
