#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "EngineFixture.h"
#include "platform/audio/InterleavedRender.h"
#include "platform/midi/MidiCycleScheduler.h"
#include "support/BusySchedule.h"

using namespace corvatune;
using namespace corvatune::testing;

// Every allocation and free in this program is counted per thread, so a render callback can
// tell how many it made (the audio callback's, and the MIDI out process callback's). Built with clang's -fsanitize=realtime the same run is also checked by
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
/// With `interleaved` the engine renders through the sound server's interleaving, as it does on
/// the native output, and the frames are spread back over the channels.
class CountingRenderer final : public AudioRenderer {
public:
    void streamWillStart(double sampleRate, double latency) override {
        wire.assign(2 * AudioStreamFormat::kMaxFramesPerBlock, 0.0f);
        interleave.prepare(2);
        inner->streamWillStart(sampleRate, latency);
    }
    void render(float* const* channels, std::uint32_t channelCount, std::uint32_t frames,
                const AudioRenderTime& time) noexcept CORVATUNE_NONBLOCKING override {
        const std::uint64_t before = t_heapCalls;
        if (interleaved && channelCount == 2) {
            interleave.render(*inner, wire.data(), frames, time);
            for (std::uint32_t i = 0; i < frames; ++i) {
                channels[0][i] = wire[2 * i];
                channels[1][i] = wire[2 * i + 1];
            }
        } else {
            inner->render(channels, channelCount, frames, time);
        }
        heapCalls.fetch_add(t_heapCalls - before, std::memory_order_relaxed);
        callbacks.fetch_add(1, std::memory_order_relaxed);
    }

    bool interleaved = false;
    InterleavedRender interleave;
    std::vector<float> wire;
    AudioRenderer* inner = nullptr;
    std::atomic<std::uint64_t> heapCalls{0};
    std::atomic<std::uint64_t> callbacks{0};
};

/// The offline back end, rendering on its own audio thread, with the counter in front of the
/// renderer it is given.
class CountingBackend final : public AudioBackend {
public:
    CountingBackend(VirtualTimeline& timeline, OfflineAudioBackend::Options options) : offline(timeline, options) {}

    std::optional<std::string> start(const AudioStreamFormat& format, AudioRenderer& renderer) override {
        counter.inner = &renderer;
        return offline.start(format, counter);
    }
    void stop() override { offline.stop(); }
    bool isRunning() const override { return offline.isRunning(); }
    double outputLatency() const override { return offline.outputLatency(); }
    void setStreamEndHandler(StreamEndHandler handler) override { offline.setStreamEndHandler(std::move(handler)); }
    const char* kind() const override { return "counting"; }

    OfflineAudioBackend offline;
    CountingRenderer counter;
};

// Planar as the device path renders, and interleaved as the sound server takes it.
TEST(RealtimeSafety, ABusyScheduleRendersWithoutOneHeapCallOnTheAudioThread) {
    for (const bool interleaved : {false, true}) {
        SCOPED_TRACE(interleaved ? "interleaved" : "planar");
        VirtualTimeline timeline(50.0);
        OfflineAudioBackend::Options options;
        options.blockFrames = 64;
        options.thread = OfflineAudioBackend::RenderThread::dedicated;
        auto owned = std::make_unique<CountingBackend>(timeline, options);
        CountingBackend& backend = *owned;
        backend.counter.interleaved = interleaved;
        SynthEngine engine(PcmFormat::standard(1), PcmFormat::standard(2), std::move(owned), timeline.makeQueue("ducker"));
        engine.setOnBuffer([](SharedPcmBuffer) {});
        ASSERT_EQ(engine.startEngine(), "");
        ASSERT_TRUE(engine.startPlayers());
        BusySchedule schedule(timeline, engine);

        // 100,000 callbacks of 64 frames: 145 s of audio.
        backend.offline.render(std::int64_t{100'000} * 64);
        engine.stopPlayers();
        engine.stopEngine();

        EXPECT_GE(backend.counter.callbacks.load(), 100'000u);
        EXPECT_GT(schedule.hitsScheduled(), 10'000u);
        EXPECT_EQ(backend.counter.heapCalls.load(), 0u);
    }
}

/// A port buffer of one cycle, as JACK's is: a fixed store, refused when full.
class FixedPortBuffer final : public MidiCycleSink {
public:
    bool write(std::uint32_t frame, const std::array<std::uint8_t, 3>&) noexcept CORVATUNE_NONBLOCKING override {
        if (count == events.size() || (count > 0 && frame < events[count - 1])) return false;
        events[count++] = frame;
        return true;
    }
    std::array<std::uint32_t, 256> events{};
    std::size_t count = 0;
};

TEST(RealtimeSafety, TheMidiProcessCallbackPlacesAFullScheduleWithoutOneHeapCall) {
    MidiCycleScheduler scheduler;
    FixedPortBuffer port;
    std::uint64_t heapCalls = 0;
    std::size_t sent = 0, written = 0;
    constexpr std::int64_t kCycle = 10'666'667;  // 512 frames at 48 kHz
    // 20,000 cycles (213 s), each sending a note and its end a few cycles ahead, as the conductor
    // does.
    for (std::int64_t i = 0; i < 20'000; ++i) {
        const std::int64_t start = i * kCycle;
        const auto key = static_cast<std::uint8_t>(36 + i % 7);
        sent += scheduler.push({start + 3 * kCycle + i % 500 * 1000, {0x99, key, 100}}) ? 1 : 0;
        sent += scheduler.push({start + 5 * kCycle, {0x89, key, 0}}) ? 1 : 0;
        port.count = 0;
        const std::uint64_t before = t_heapCalls;
        scheduler.render({start, start + kCycle, 512}, port);
        heapCalls += t_heapCalls - before;
        written += port.count;
    }
    EXPECT_EQ(heapCalls, 0u);
    EXPECT_EQ(sent, 40'000u);
    EXPECT_GE(written, 40'000u - 10) << "all but those still ahead when the run ends";
    EXPECT_EQ(scheduler.dropped(), 0u);
}

}  // namespace
