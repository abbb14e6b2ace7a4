#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "audio/SampleRing.h"
#include "platform/audio/Realtime.h"
#include "platform/PcmBuffer.h"

namespace corvatune {

/// Delivers the master output in 2,048-frame stereo buffers on a thread of its own, off the
/// audio thread: the audio thread only copies each block into a lock-free ring; the tap thread
/// wakes when the next whole buffer can be there (every 5 to 50 ms), cuts whole buffers and calls
/// the consumer. Audio is rendered ahead of the ear by the device's latency; a buffer is held
/// back that long (`setHeardDelay`) so that what is analysed is what is being heard.
///
/// Thread-safety: `capture` on the audio thread only. `setConsumer`, `setHeardDelay`, `install`
/// and `remove` from any thread (not from the consumer). The consumer runs on the tap thread, one
/// call at a time.
class OutputTap {
public:
    static constexpr std::uint32_t kBufferFrames = 2048;
    using Consumer = std::function<void(SharedPcmBuffer)>;
    /// Extra work for the tap thread on each wake-up (the engine frees finished buffers there).
    using Chore = std::function<void()>;

    OutputTap(double sampleRate, Chore chore);
    ~OutputTap();
    OutputTap(const OutputTap&) = delete;
    OutputTap& operator=(const OutputTap&) = delete;

    void setConsumer(Consumer consumer);
    /// How long rendered audio takes to reach the ear; up to a quarter of a second is honoured.
    void setHeardDelay(double seconds);
    /// Starts the tap thread afresh (dropping what the ring still held).
    void install();
    void remove();
    bool isInstalled() const { return thread_.joinable(); }

    void capture(const float* left, const float* right, std::uint32_t frames) noexcept CORVATUNE_NONBLOCKING {
        ring_.write(left, right, frames);
    }
    /// Cuts and delivers whatever whole buffers are waiting (the tap thread does this by itself).
    void deliverPending();

private:
    void run();
    std::chrono::microseconds untilNextBuffer() const;
    std::uint32_t framesToCut() const { return kBufferFrames + heldFrames_.load(std::memory_order_relaxed); }

    double sampleRate_;
    Chore chore_;
    SampleRing ring_;
    std::atomic<std::uint32_t> heldFrames_{0};
    std::mutex deliveryMutex_;
    std::mutex consumerMutex_;
    Consumer consumer_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace corvatune
