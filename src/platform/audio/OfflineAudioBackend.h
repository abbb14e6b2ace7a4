#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/VirtualTimeline.h"
#include "platform/audio/AudioBackend.h"

namespace corvatune {

/// A back end without a device: `render(frames)` pulls the renderer block by block and moves a
/// virtual timeline to the end of each block, so jobs and timers on that timeline (a ducker, a
/// sequencer) run between blocks exactly where they would in real time. Used by tests,
/// benchmarks and to render into files faster than real time.
///
/// Block host time: the timeline's start time plus frames rendered ÷ rate, never accumulated.
///
/// Thread-safety: as AudioBackend; `render`, `failStream` and the test knobs are called from
/// the control thread (the one that may advance the timeline). With `RenderThread::dedicated`
/// the renderer runs on a thread of its own, like a device's audio thread; with `caller` it runs
/// on the thread calling `render`.
class OfflineAudioBackend final : public AudioBackend {
public:
    enum class RenderThread { caller, dedicated };

    struct Options {
        std::uint32_t blockFrames = 512;
        RenderThread thread = RenderThread::caller;
        /// Reported as the output latency and passed as every block's output delay.
        double outputLatency = 0.0;
        /// Keep what was rendered, channel by channel, for inspection.
        bool captureOutput = false;
    };

    OfflineAudioBackend(VirtualTimeline& timeline, Options options);
    ~OfflineAudioBackend() override;
    OfflineAudioBackend(const OfflineAudioBackend&) = delete;
    OfflineAudioBackend& operator=(const OfflineAudioBackend&) = delete;

    std::optional<std::string> start(const AudioStreamFormat& format, AudioRenderer& renderer) override;
    void stop() override;
    bool isRunning() const override { return running_; }
    double outputLatency() const override { return options_.outputLatency; }
    void setStreamEndHandler(StreamEndHandler handler) override { onStreamEnd_ = std::move(handler); }
    const char* kind() const override { return "offline"; }

    /// Renders `frames` frames (rounded up to whole blocks) and advances the timeline past
    /// them. Does nothing when not running. Returns the frames rendered.
    std::int64_t render(std::int64_t frames);
    /// Renders whole blocks until the timeline reaches `time`.
    std::int64_t renderUntil(double time);

    /// Ends a running stream as a vanished device would: stops, then calls the stream-end handler
    /// (here on the calling thread).
    void failStream(const std::string& reason);
    /// The next start fails with `reason` (once).
    void failNextStart(std::string reason) { nextStartError_ = std::move(reason); }

    /// What was rendered since the last `clearCapture`, when capturing.
    const std::vector<std::vector<float>>& captured() const { return captured_; }
    void clearCapture();
    std::int64_t framesRendered() const { return framesRendered_; }
    std::uint32_t blockFrames() const { return options_.blockFrames; }

private:
    void renderBlock();
    void audioThreadLoop();

    VirtualTimeline& timeline_;
    Options options_;
    AudioStreamFormat format_;
    AudioRenderer* renderer_ = nullptr;
    bool running_ = false;
    double streamStart_ = 0.0;
    std::int64_t framesRendered_ = 0;
    std::optional<std::string> nextStartError_;
    StreamEndHandler onStreamEnd_;
    std::vector<std::vector<float>> block_;
    std::vector<float*> blockPointers_;
    std::vector<std::vector<float>> captured_;

    // Hand-off to the dedicated audio thread: one block at a time.
    std::thread audioThread_;
    std::mutex handOffMutex_;
    std::condition_variable handOff_;
    AudioRenderTime pendingTime_;
    bool blockRequested_ = false;
    bool blockDone_ = false;
    bool quit_ = false;
};

}  // namespace corvatune
