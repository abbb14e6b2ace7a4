#include "platform/audio/StreamWatcher.h"

#include <chrono>

#include "platform/HostClock.h"

namespace corvatune {

StreamWatcher::~StreamWatcher() { stop(); }

void StreamWatcher::setHandler(Handler handler) {
    std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
}

void StreamWatcher::watch(double sampleRate) {
    stop();
    sampleRate_ = sampleRate;
    framesRendered_ = 0;
    callbackCount_ = 0;
    finished_ = false;
    ended_ = false;
    held_ = false;
    quit_ = false;
    thread_ = std::thread([this] { run(); });
}

void StreamWatcher::stop() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();  // stopped from the stream-end handler
        } else {
            thread_.join();
        }
    }
    ended_ = false;
}

void StreamWatcher::run() {
    using namespace std::chrono_literals;
    std::uint64_t lastCount = 0;
    double lastProgress = HostClock::nowSeconds();
    std::unique_lock lock(mutex_);
    while (!quit_) {
        // A held stream is only watched for its end, which may be noticed later: a paused
        // program should not wake fifty times a second.
        wake_.wait_for(lock, held_.load(std::memory_order_acquire) ? 250ms : 20ms);
        if (quit_) return;
        const double now = HostClock::nowSeconds();
        const std::uint64_t count = callbackCount_.load(std::memory_order_acquire);
        if (count != lastCount || held_.load(std::memory_order_acquire)) {
            lastCount = count;
            lastProgress = now;
        }
        // Only a stream that has really been playing and then went quiet counts as stalled.
        const bool playedASecond = static_cast<double>(framesRendered()) >= sampleRate_;
        const bool stalled = playedASecond && now - lastProgress > kStallTimeout;
        const bool finished = finished_.load(std::memory_order_acquire);
        if (!finished && !stalled) continue;
        ended_.store(true, std::memory_order_release);
        lock.unlock();
        Handler handler;
        {
            std::lock_guard handlerLock(handlerMutex_);
            handler = handler_;
        }
        if (handler) handler(finished ? "the audio stream stopped." : "the audio device stopped responding.");
        return;
    }
}

}  // namespace corvatune
