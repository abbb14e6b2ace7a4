#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/VirtualTimeline.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/OfflineAudioBackend.h"

namespace corvatune {

/// An audio output for a machine without one: the offline back end, paced in real time by a
/// thread of its own, so the music plays exactly as it would on a device (and can be recorded
/// through the output tap) while nobody hears it.
///
/// It behaves like a device whose output latency is `kLead`: the offline render loop's clock
/// starts at the host clock's now and is kept `kLead` ahead of it, block by block, and a block
/// rendered for time T is "heard" at T + `kLead`. Hits scheduled against the host clock
/// therefore land on their exact frame, as long as they arrive more than twice `kLead` ahead.
///
/// Thread-safety: as AudioBackend (`start`, `stop` from one control thread at a time). The
/// renderer runs on the pacing thread between a successful `start` and the return of `stop`.
class PacedOfflineBackend final : public AudioBackend {
public:
    static constexpr double kLead = 0.02;
    static constexpr std::uint32_t kBlockFrames = 512;

    PacedOfflineBackend();
    ~PacedOfflineBackend() override;
    PacedOfflineBackend(const PacedOfflineBackend&) = delete;
    PacedOfflineBackend& operator=(const PacedOfflineBackend&) = delete;

    std::optional<std::string> start(const AudioStreamFormat& format, AudioRenderer& renderer) override;
    void stop() override;
    bool isRunning() const override { return running_.load(std::memory_order_acquire); }
    double outputLatency() const override { return kLead; }
    /// A paced stream never ends by itself.
    void setStreamEndHandler(StreamEndHandler) override {}
    const char* kind() const override { return "silent (no audio output)"; }

    /// Frames rendered by the current stream.
    std::int64_t framesRendered() const;

private:
    void pace();

    VirtualTimeline timeline_;
    mutable std::mutex renderMutex_;  // guards offline_ between the control and pacing threads
    OfflineAudioBackend offline_;
    std::atomic<bool> running_{false};

    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::thread pacer_;
};

}  // namespace corvatune
