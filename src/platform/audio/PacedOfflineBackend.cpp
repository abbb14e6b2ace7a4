/*
 * Keeps an offline stream running in step with the host clock. The pacing thread lives as long as
 * the object and, about twice per block, renders until the virtual timeline is kLead ahead of now;
 * between streams it finds nothing running and goes back to sleep. renderMutex_ serialises it with
 * start and stop.
 */
#include "platform/audio/PacedOfflineBackend.h"

#include <pthread.h>

#include <chrono>

#include "platform/HostClock.h"

namespace corvatune {

PacedOfflineBackend::PacedOfflineBackend()
    : timeline_(HostClock::nowSeconds()),
      offline_(timeline_, OfflineAudioBackend::Options{kBlockFrames, OfflineAudioBackend::RenderThread::caller, kLead,
                                                       false}) {
    pacer_ = std::thread([this] { pace(); });
}

PacedOfflineBackend::~PacedOfflineBackend() {
    {
        std::lock_guard lock(wakeMutex_);
        quit_ = true;
    }
    wake_.notify_all();
    // The pacing thread must be gone before the members it uses are destroyed.
    pacer_.join();
    stop();
}

std::optional<std::string> PacedOfflineBackend::start(const AudioStreamFormat& format, AudioRenderer& renderer) {
    std::lock_guard lock(renderMutex_);
    // The stream starts now, not where the clock stopped at the last stream's end.
    timeline_.advanceTo(std::max(timeline_.now(), HostClock::nowSeconds()));
    if (auto error = offline_.start(format, renderer)) return error;
    running_.store(true, std::memory_order_release);
    return std::nullopt;
}

void PacedOfflineBackend::stop() {
    // Taking the mutex waits for a render in progress, so the renderer is no longer in use once
    // stop returns.
    std::lock_guard lock(renderMutex_);
    offline_.stop();
    running_.store(false, std::memory_order_release);
}

std::int64_t PacedOfflineBackend::framesRendered() const {
    std::lock_guard lock(renderMutex_);
    return offline_.framesRendered();
}

void PacedOfflineBackend::pace() {
    pthread_setname_np(pthread_self(), "corvatune.paced");
    // Half a block between checks keeps the lead between kLead and kLead + one block.
    const auto period = std::chrono::duration<double>(0.5 * kBlockFrames / 44100.0);
    std::unique_lock wakeLock(wakeMutex_);
    while (!quit_) {
        // Rendering happens without wakeMutex_, so the destructor can set quit_ meanwhile.
        wakeLock.unlock();
        {
            std::lock_guard lock(renderMutex_);
            if (offline_.isRunning()) offline_.renderUntil(HostClock::nowSeconds() + kLead);
        }
        wakeLock.lock();
        wake_.wait_for(wakeLock, period);
    }
}

}  // namespace corvatune
