/*
 * Queues audio blocks and has a second thread write them to the sound file. open creates the file
 * and starts writeLoop; consume adds to queue_ and wakes it; finish, which the destructor also
 * calls, lets it drain the queue, joins it and closes the file. mutex_ guards the queue, the
 * counters, finishing_ and error_, and is released while a block is written.
 */
#include "app/OutputRecorder.h"

#include <pthread.h>

#include <algorithm>
#include <array>

namespace corvatune {

OutputRecorder::~OutputRecorder() { finish(); }

bool OutputRecorder::open(const std::string& path, double sampleRate, std::optional<std::uint64_t> frameLimit) {
    if (!writer_.open(path, sampleRate, 2)) {
        std::lock_guard lock(mutex_);
        error_ = writer_.error();
        return false;
    }
    limit_ = frameLimit;
    writer_thread_ = std::thread([this] { writeLoop(); });
    return true;
}

void OutputRecorder::consume(const SharedPcmBuffer& buffer) {
    if (!buffer || buffer->channelCount() == 0 || buffer->frameLength() == 0) return;
    {
        std::lock_guard lock(mutex_);
        if (finishing_ || !writer_thread_.joinable()) return;
        const std::uint64_t frames = buffer->frameLength();
        if (limit_ && accepted_ >= *limit_) return;
        // A block that does not fit is dropped whole and left out of accepted_, so under a limit
        // later blocks make up for it.
        if (queuedFrames_ + frames > kMaxQueuedFrames) {
            dropped_ += frames;
            return;
        }
        queue_.push_back(buffer);
        queuedFrames_ += frames;
        // Counts a block only up to the limit: with a limit of 1000 and blocks of 512, accepted_
        // goes to 512, then to 1000, as min(512, 488) is 488.
        accepted_ += limit_ ? std::min<std::uint64_t>(frames, *limit_ - accepted_) : frames;
    }
    wake_.notify_one();
}

bool OutputRecorder::finish() {
    if (writer_thread_.joinable()) {
        {
            // Without the lock the writer could test the flag, miss the change and then sleep
            // through the notify.
            std::lock_guard lock(mutex_);
            finishing_ = true;
        }
        wake_.notify_one();
        writer_thread_.join();
    }
    if (writer_.isOpen() && !writer_.close()) {
        std::lock_guard lock(mutex_);
        if (error_.empty()) error_ = writer_.error();
    }
    std::lock_guard lock(mutex_);
    return error_.empty();
}

bool OutputRecorder::isComplete() const {
    std::lock_guard lock(mutex_);
    return limit_ && accepted_ >= *limit_;
}

std::uint64_t OutputRecorder::framesAccepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

std::uint64_t OutputRecorder::framesDropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

std::string OutputRecorder::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void OutputRecorder::writeLoop() {
    pthread_setname_np(pthread_self(), "corvatune.record");
    std::unique_lock lock(mutex_);
    bool failed = false;
    for (;;) {
        wake_.wait(lock, [this] { return finishing_ || !queue_.empty(); });
        if (queue_.empty()) return;  // finishing, nothing left
        SharedPcmBuffer buffer = std::move(queue_.front());
        queue_.pop_front();
        queuedFrames_ -= buffer->frameLength();
        lock.unlock();
        // After a failed write the loop still takes blocks out, unwritten, so the queue empties
        // and finish can end.
        if (!failed) {
            // Past the limit only the part of the block up to it is kept.
            const std::uint64_t remaining = limit_ ? *limit_ - writer_.framesWritten() : buffer->frameLength();
            const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(buffer->frameLength(), remaining));
            // A mono block gives its one channel to both sides; consume refused blocks without
            // channels, so the subtraction cannot wrap.
            std::array<const float*, 2> channels = {buffer->channelData(0),
                                                    buffer->channelData(std::min(1u, buffer->channelCount() - 1))};
            if (frames > 0 && !writer_.write(channels.data(), frames)) failed = true;
        }
        lock.lock();
        if (failed && error_.empty()) error_ = writer_.error();
    }
}

}  // namespace corvatune
