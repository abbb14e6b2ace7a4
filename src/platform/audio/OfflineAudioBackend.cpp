/*
 * Renders a stream on demand against a virtual timeline instead of a device. A successful start
 * prepares one buffer per channel and notes the timeline's time; render and renderUntil then
 * repeat renderBlock, which stamps a block, has the renderer fill it, optionally captures it and
 * moves the timeline to the block's end. With a dedicated thread the filling goes through a
 * one-block hand-off to audioThreadLoop, and the control thread sleeps until the block is done.
 */
#include "platform/audio/OfflineAudioBackend.h"

#include <algorithm>
#include <cmath>

namespace corvatune {

OfflineAudioBackend::OfflineAudioBackend(VirtualTimeline& timeline, Options options)
    : timeline_(timeline), options_(options) {
    // A block of 0 frames would leave render and renderUntil looping without progress, so at least
    // one frame is forced.
    options_.blockFrames = std::clamp<std::uint32_t>(options_.blockFrames, 1, AudioStreamFormat::kMaxFramesPerBlock);
    if (options_.thread == RenderThread::dedicated) {
        audioThread_ = std::thread([this] { audioThreadLoop(); });
    }
}

OfflineAudioBackend::~OfflineAudioBackend() {
    if (audioThread_.joinable()) {
        {
            // Setting the flag under the mutex keeps the audio thread from missing it between
            // checking its condition and going to sleep.
            std::lock_guard lock(handOffMutex_);
            quit_ = true;
        }
        handOff_.notify_all();
        audioThread_.join();
    }
}

std::optional<std::string> OfflineAudioBackend::start(const AudioStreamFormat& format, AudioRenderer& renderer) {
    if (running_) return std::string("the offline stream is already running.");
    // The injected error is used up here, so the start after this one goes ahead normally.
    if (nextStartError_) {
        std::string reason = std::move(*nextStartError_);
        nextStartError_.reset();
        return reason;
    }
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones.
    if (format.channelCount == 0 || !(format.sampleRate > 0.0)) return std::string("unsupported stream format.");
    format_ = format;
    block_.assign(format.channelCount, std::vector<float>(options_.blockFrames, 0.0f));
    blockPointers_.clear();
    for (auto& channel : block_) blockPointers_.push_back(channel.data());
    // A restart with the same channel count keeps appending to the earlier capture; another count
    // discards it.
    if (captured_.size() != format.channelCount) captured_.assign(format.channelCount, {});
    renderer.streamWillStart(format.sampleRate, options_.outputLatency);
    renderer_ = &renderer;
    streamStart_ = timeline_.now();
    framesRendered_ = 0;
    running_ = true;
    return std::nullopt;
}

void OfflineAudioBackend::stop() {
    running_ = false;
    renderer_ = nullptr;
}

void OfflineAudioBackend::failStream(const std::string& reason) {
    if (!running_) return;
    // Stopping first means the handler sees a stream that is no longer running and can start a new
    // one.
    stop();
    if (onStreamEnd_) onStreamEnd_(reason);
}

void OfflineAudioBackend::clearCapture() {
    for (auto& channel : captured_) channel.clear();
}

std::int64_t OfflineAudioBackend::render(std::int64_t frames) {
    std::int64_t done = 0;
    // Work run by the timeline may stop the stream, so running_ is checked again before each
    // block. With 512-frame blocks, a request for 1000 frames renders 1024.
    while (done < frames && running_) {
        renderBlock();
        done += options_.blockFrames;
    }
    return done;
}

std::int64_t OfflineAudioBackend::renderUntil(double time) {
    std::int64_t done = 0;
    while (running_ && timeline_.now() < time) {
        renderBlock();
        done += options_.blockFrames;
    }
    return done;
}

void OfflineAudioBackend::renderBlock() {
    const AudioRenderTime time{framesRendered_, timeline_.now(), options_.outputLatency};
    if (options_.thread == RenderThread::dedicated) {
        std::unique_lock lock(handOffMutex_);
        pendingTime_ = time;
        blockRequested_ = true;
        blockDone_ = false;
        handOff_.notify_all();
        // Waiting releases the mutex, which lets the audio thread pick up the request.
        handOff_.wait(lock, [this] { return blockDone_; });
    } else {
        renderer_->render(blockPointers_.data(), format_.channelCount, options_.blockFrames, time);
    }
    if (options_.captureOutput) {
        for (std::size_t c = 0; c < block_.size(); ++c) {
            captured_[c].insert(captured_[c].end(), block_[c].begin(), block_[c].end());
        }
    }
    framesRendered_ += options_.blockFrames;
    // Absolute target: rounding to the timeline's nanoseconds never accumulates.
    timeline_.advanceTo(streamStart_ + static_cast<double>(framesRendered_) / format_.sampleRate);
}

void OfflineAudioBackend::audioThreadLoop() {
    std::unique_lock lock(handOffMutex_);
    for (;;) {
        handOff_.wait(lock, [this] { return blockRequested_ || quit_; });
        if (quit_) return;
        blockRequested_ = false;
        const AudioRenderTime time = pendingTime_;
        // The renderer runs without the mutex; the control thread leaves the buffers alone until
        // blockDone_ is set.
        lock.unlock();
        renderer_->render(blockPointers_.data(), format_.channelCount, options_.blockFrames, time);
        lock.lock();
        blockDone_ = true;
        handOff_.notify_all();
    }
}

}  // namespace corvatune
