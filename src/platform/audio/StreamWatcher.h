#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace corvatune {

/// Notices an output stream that ends on its own (the device or sound server reports it gone),
/// or that has played for a second and then stops asking for sound for longer than
/// `kStallTimeout`, and reports it once, on its own thread, through the stream-end handler. (A
/// new stream may wait a second or two after its first few blocks before it really runs: that is
/// not a stall.) A held stream (corked: it asks for nothing on purpose) never stalls, but one
/// that ends is still reported.
///
/// Thread-safety: `watch`, `stop` and `setHandler` on the back end's control thread (`stop` also
/// from inside the handler); `hold` and `release` on the control thread; `blockRendered` on the
/// audio thread; `streamFinished` and the queries on any thread.
class StreamWatcher {
public:
    static constexpr double kStallTimeout = 1.0;
    using Handler = std::function<void(const std::string& reason)>;

    ~StreamWatcher();

    void setHandler(Handler handler);
    /// Starts watching a stream that has not rendered yet.
    void watch(double sampleRate);
    void stop();
    /// Stops judging stalls, keeping the counts; `release` judges them again from that moment.
    void hold() noexcept { held_.store(true, std::memory_order_release); }
    void release() noexcept { held_.store(false, std::memory_order_release); }

    void blockRendered(std::int64_t frames) noexcept {
        framesRendered_.store(framesRendered_.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
        callbackCount_.fetch_add(1, std::memory_order_release);
    }
    void streamFinished() noexcept { finished_.store(true, std::memory_order_release); }

    std::int64_t framesRendered() const noexcept { return framesRendered_.load(std::memory_order_relaxed); }
    std::uint64_t blocksRendered() const noexcept { return callbackCount_.load(std::memory_order_relaxed); }
    /// The stream ended or stalled and the handler has been (or is being) told.
    bool hasEnded() const noexcept { return ended_.load(std::memory_order_acquire); }

private:
    void run();

    double sampleRate_ = 44100.0;
    std::atomic<std::int64_t> framesRendered_{0};
    std::atomic<std::uint64_t> callbackCount_{0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> held_{false};

    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::thread thread_;
    std::mutex handlerMutex_;
    Handler handler_;
};

}  // namespace corvatune
