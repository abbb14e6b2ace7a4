#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <new>

#include "EngineFixture.h"
#include "platform/HostClock.h"
#include "platform/ThreadedQueue.h"
#include "platform/audio/PulseAudioBackend.h"
#include "support/BusySchedule.h"
#include "support/PulseAudioServer.h"

using namespace corvatune;
using namespace corvatune::testing;

// libpulse keeps a few allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse\n"; }

// Every allocation and free in this program is counted per thread, so a render callback can
// tell how many it made. Built with clang's -fsanitize=realtime the same run is also checked by
// the sanitizer, which stops the program at the first allocation, lock or blocking call made
// inside the engine's non-blocking callback.
namespace {
thread_local std::uint64_t t_heapCalls = 0;
}

void* operator new(std::size_t size) {
    ++t_heapCalls;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++t_heapCalls;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t align) {
    ++t_heapCalls;
    const auto alignment = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
namespace {
void countedFree(void* p) noexcept {
    if (p) ++t_heapCalls;
    std::free(p);
}
}  // namespace

void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { countedFree(p); }

namespace {

/// Sits between a back end and the engine and counts the heap calls made inside each callback.
class CountingRenderer final : public AudioRenderer {
public:
    void streamWillStart(double sampleRate, double latency) override { inner->streamWillStart(sampleRate, latency); }
    void render(float* const* channels, std::uint32_t channelCount, std::uint32_t frames,
                const AudioRenderTime& time) noexcept override {
        const std::uint64_t before = t_heapCalls;
        inner->render(channels, channelCount, frames, time);
        heapCalls.fetch_add(t_heapCalls - before, std::memory_order_relaxed);
        callbacks.fetch_add(1, std::memory_order_relaxed);
    }

    AudioRenderer* inner = nullptr;
    std::atomic<std::uint64_t> heapCalls{0};
    std::atomic<std::uint64_t> callbacks{0};
};

/// A back end with the counter in front of the renderer it is given.
class CountingBackend final : public AudioBackend {
public:
    explicit CountingBackend(std::unique_ptr<AudioBackend> inner) : inner_(std::move(inner)) {}

    std::optional<std::string> start(const AudioStreamFormat& format, AudioRenderer& renderer) override {
        counter.inner = &renderer;
        return inner_->start(format, counter);
    }
    void stop() override { inner_->stop(); }
    bool isRunning() const override { return inner_->isRunning(); }
    double outputLatency() const override { return inner_->outputLatency(); }
    void setStreamEndHandler(StreamEndHandler handler) override { inner_->setStreamEndHandler(std::move(handler)); }

    CountingRenderer counter;

private:
    std::unique_ptr<AudioBackend> inner_;
};

TEST(RealtimeSafety, ABusyScheduleRendersWithoutOneHeapCallOnTheAudioThread) {
    VirtualTimeline timeline(50.0);
    OfflineAudioBackend::Options options;
    options.blockFrames = 64;
    options.thread = OfflineAudioBackend::RenderThread::dedicated;
    auto offline = std::make_unique<OfflineAudioBackend>(timeline, options);
    OfflineAudioBackend& renderLoop = *offline;
    auto owned = std::make_unique<CountingBackend>(std::move(offline));
    CountingBackend& backend = *owned;
    SynthEngine engine(PcmFormat::standard(1), PcmFormat::standard(2), std::move(owned), timeline.makeQueue("ducker"));
    engine.setOnBuffer([](SharedPcmBuffer) {});
    ASSERT_EQ(engine.startEngine(), "");
    ASSERT_TRUE(engine.startPlayers());
    BusySchedule schedule(timeline, engine);

    // 100,000 callbacks of 64 frames: 145 s of audio.
    renderLoop.render(std::int64_t{100'000} * 64);
    engine.stopPlayers();
    engine.stopEngine();

    EXPECT_GE(backend.counter.callbacks.load(), 100'000u);
    EXPECT_GT(schedule.hitsScheduled(), 10'000u);
    EXPECT_EQ(backend.counter.heapCalls.load(), 0u);
}

// The sound server's own output renders on libpulse's thread: the same check on a real server.
TEST(RealtimeSafety, TheSoundServerOutputRendersWithoutOneHeapCallOnTheAudioThread) {
    PulseAudioServer server;
    std::string why;
    if (!server.start(&why)) GTEST_SKIP() << "no private PulseAudio server for this test: " << why;
    server.exportAddress();
    server.startKeepAlive();
    auto owned = std::make_unique<CountingBackend>(std::make_unique<PulseAudioBackend>());
    CountingBackend& backend = *owned;
    SynthEngine engine(PcmFormat::standard(1), PcmFormat::standard(2), std::move(owned),
                       std::make_unique<ThreadedQueue>("test.ducker", QualityOfService::userInteractive));
    engine.setOnBuffer([](SharedPcmBuffer) {});
    ASSERT_EQ(engine.startEngine(), "");
    ASSERT_TRUE(engine.startPlayers());
    const SharedPcmBuffer click = impulse(1, 32, 0.5f);
    // Three seconds of hits every 50 ms, each handed over 0.1 s ahead.
    for (int i = 0; i < 60; ++i) {
        engine.schedule(Voice::kick, click, 1.0f, HostClock::toNanos(HostClock::nowSeconds() + 0.1));
        engine.duck(HostClock::nowSeconds() + 0.1, 0.5f);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    engine.stopPlayers();
    engine.stopEngine();

    EXPECT_GT(backend.counter.callbacks.load(), 100u);
    EXPECT_EQ(backend.counter.heapCalls.load(), 0u);
}

}  // namespace
