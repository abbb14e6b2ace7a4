#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/PcmBuffer.h"
#include "platform/SoundFileWriter.h"

namespace corvatune {

/// Records the master output into a stereo sound file, in the format its extension names. The
/// output tap hands over each block (`consume`, cheap: it only queues the shared buffer); a writer
/// thread of its own encodes and writes them in order, so neither the tap thread nor the audio
/// thread waits for the disk or the encoder.
/// A limit makes the file exactly that many frames long. Should the disk fall far behind,
/// blocks beyond `kMaxQueuedFrames` are dropped and counted rather than held without bound.
///
/// Thread-safety: `open` and `finish` from the owning thread; `consume` from one producer thread
/// (the tap thread); the counters from any thread.
class OutputRecorder {
public:
    static constexpr std::uint64_t kMaxQueuedFrames = 44100 * 30;

    OutputRecorder() = default;
    ~OutputRecorder();
    OutputRecorder(const OutputRecorder&) = delete;
    OutputRecorder& operator=(const OutputRecorder&) = delete;

    /// Creates the file and starts the writer. False, with `error()` saying why, when the file
    /// cannot be created. `frameLimit`: stop after that many frames (nothing = until `finish`).
    bool open(const std::string& path, double sampleRate, std::optional<std::uint64_t> frameLimit);
    /// Queues one block of the output; blocks past the limit are ignored.
    void consume(const SharedPcmBuffer& buffer);
    /// Writes what is queued, completes the file and stops the writer. False when a write or
    /// the close failed (`error()` says why).
    bool finish();

    /// The frame limit has been reached (every frame up to it is queued or written).
    bool isComplete() const;
    std::uint64_t framesAccepted() const;
    std::uint64_t framesDropped() const;
    const std::string& path() const { return writer_.path(); }
    std::string error() const;

private:
    void writeLoop();

    SoundFileWriter writer_;
    std::optional<std::uint64_t> limit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<SharedPcmBuffer> queue_;
    std::uint64_t queuedFrames_ = 0;
    std::uint64_t accepted_ = 0;
    std::uint64_t dropped_ = 0;
    bool finishing_ = false;
    std::string error_;
    std::thread writer_thread_;
};

}  // namespace corvatune
