#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/SoundFormat.h"

struct sf_private_tag;

namespace corvatune {

class StreamResampler;

/// Writes sound files from non-interleaved channel arrays, in the format the file's extension
/// names (see SoundFormat.h): 32-bit float WAV (any channel count libsndfile takes; more than two
/// channels are written as extensible WAV), 24-bit FLAC, Ogg Vorbis, Ogg Opus (resampled to the
/// 48 kHz its encoder takes; the header keeps the rate given to `open`) or MP3. Samples beyond
/// full scale are clipped in FLAC instead of wrapping round. With the same libraries the same
/// audio always gives the same bytes, except for an Ogg stream's serial number, which libsndfile
/// draws from a clock-seeded generator and offers no way to set.
/// Failures never throw: each call returns false and `error()` holds one line saying why.
/// Destroying an open writer closes the file properly (what was written is kept); `discard()`
/// closes it and removes the file instead.
///
/// Thread-safety: one writer is used by one thread at a time. It does file I/O and allocates:
/// never use it on the audio thread.
class SoundFileWriter {
public:
    SoundFileWriter();
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    /// Creates (or truncates) `path`. Closes a file that was still open first. An extension that
    /// names no known format fails without creating anything.
    bool open(const std::string& path, double sampleRate, std::uint32_t channelCount);
    /// Appends `frameCount` frames; `channels` holds one pointer per channel, `channelCount()` of them.
    /// `framesWritten()` counts them at the rate given to `open`, also when they are resampled.
    bool write(const float* const* channels, std::size_t frameCount);
    /// Encodes what the encoders still hold, finishes the header and closes. True when there was
    /// nothing to close.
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
    bool writeInterleaved(const float* frames, std::size_t frameCount, bool last);

    sf_private_tag* file_ = nullptr;
    std::string path_;
    bool wroteRegularFile_ = false;  ///< the last opened path is a regular file this writer wrote
    std::uint32_t channelCount_ = 0;
    std::uint64_t framesWritten_ = 0;
    std::vector<float> interleaved_;
    std::unique_ptr<StreamResampler> resampler_;  ///< for a format whose encoder takes one rate only
    std::string error_;
};

}  // namespace corvatune
