/*
 * Moves captured audio from the ring to the consumer in fixed-size buffers. run sleeps for
 * untilNextBuffer, then calls deliverPending and the chore with wakeMutex_ released. framesToCut
 * ties the two together: both look for a whole buffer plus the held frames. quit_ is guarded by
 * wakeMutex_ while the thread runs.
 */
#include "audio/OutputTap.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <chrono>

namespace corvatune {

OutputTap::OutputTap(double sampleRate, Chore chore)
    : sampleRate_(sampleRate), chore_(std::move(chore)), ring_(kBufferFrames * 16) {}

OutputTap::~OutputTap() { remove(); }

void OutputTap::setConsumer(Consumer consumer) {
    std::lock_guard lock(consumerMutex_);
    consumer_ = std::move(consumer);
}

void OutputTap::setHeardDelay(double seconds) {
    // clamp would let a NaN through to lround, so non-finite delays become 0. At 48 kHz, 0.02 s
    // holds 960 frames.
    const double held = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 0.25) * sampleRate_ : 0.0;
    heldFrames_.store(static_cast<std::uint32_t>(std::lround(held)), std::memory_order_relaxed);
}

void OutputTap::install() {
    remove();
    ring_.clear();
    quit_ = false;
    thread_ = std::thread([this] { run(); });
}

void OutputTap::remove() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(wakeMutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void OutputTap::deliverPending() {
    std::lock_guard delivery(deliveryMutex_);
    // With 960 frames held, cutting starts at 3,008 available and takes 2,048, so the newest 960
    // stay in the ring.
    while (ring_.available() >= framesToCut()) {
        std::shared_ptr<PcmBuffer> buffer = PcmBuffer::make(PcmFormat{sampleRate_, 2}, kBufferFrames);
        if (!buffer) return;
        buffer->setFrameLength(kBufferFrames);
        ring_.read(buffer->channelData(0), buffer->channelData(1), kBufferFrames);
        // Called from a copy outside the lock, so setConsumer does not wait for a running
        // consumer.
        Consumer consumer;
        {
            std::lock_guard lock(consumerMutex_);
            consumer = consumer_;
        }
        if (consumer) consumer(std::move(buffer));
    }
}

std::chrono::microseconds OutputTap::untilNextBuffer() const {
    using namespace std::chrono_literals;
    // Waking before a whole buffer can be there finds nothing to cut; a little after it costs
    // the analysis a few milliseconds of delay at most.
    const std::uint32_t needed = framesToCut();
    // Capped so that the unsigned subtraction below cannot wrap when more than enough is waiting.
    const std::uint32_t available = std::min(ring_.available(), needed);
    const auto missing = std::chrono::microseconds(
        static_cast<std::int64_t>(1e6 * static_cast<double>(needed - available) / sampleRate_));
    return std::clamp<std::chrono::microseconds>(missing + 2ms, 5ms, 50ms);
}

void OutputTap::run() {
    pthread_setname_np(pthread_self(), "corvatune.tap");
    std::unique_lock lock(wakeMutex_);
    while (!quit_) {
        wake_.wait_for(lock, untilNextBuffer());
        if (quit_) return;
        lock.unlock();
        deliverPending();
        if (chore_) chore_();
        lock.lock();
    }
}

}  // namespace corvatune
