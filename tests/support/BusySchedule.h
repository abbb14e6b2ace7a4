#pragma once

#include <array>
#include <cmath>
#include <memory>

#include "audio/SynthEngine.h"
#include "platform/VirtualTimeline.h"

namespace corvatune::testing {

/// A crowded pattern for stress runs of the engine, busier than the sequencer ever gets: every
/// step (1/16 at 150 BPM) plays kick, bass, snare, clap, two hats and a keys note, every eighth
/// step an open hat, every 32nd a pad chord (3.8 s); every step also moves the volume, the idle
/// gain and the ducker, every 16th the groove. All from a sequencer queue on the engine's
/// virtual timeline, 0.1 s ahead.
/// Thread-safety: the sequencer runs wherever the timeline is advanced.
class BusySchedule {
public:
    static constexpr double kStep = 0.1;
    static constexpr double kLookAhead = 0.1;

    BusySchedule(VirtualTimeline& timeline, SynthEngine& engine) : engine_(engine), queue_(timeline.makeQueue("sequencer")) {
        makeBuffers();
        timer_ = queue_->makeTimer([this] { step(); });
        timer_->schedule(timeline.now(), kStep, 0.0);
        timer_->resume();
    }

    ~BusySchedule() { timer_->cancel(); }

    std::uint64_t hitsScheduled() const { return hits_; }

private:
    static SharedPcmBuffer decaying(std::uint32_t channels, double seconds, double hertz) {
        const auto frames = static_cast<std::uint32_t>(seconds * 44100.0);
        auto buffer = PcmBuffer::make(PcmFormat::standard(channels), frames);
        buffer->setFrameLength(frames);
        for (std::uint32_t c = 0; c < channels; ++c) {
            float* data = buffer->channelData(c);
            for (std::uint32_t i = 0; i < frames; ++i) {
                const double t = i / 44100.0;
                data[i] = static_cast<float>(0.8 * std::exp(-4.0 * t / seconds) * std::sin(2.0 * M_PI * hertz * t));
            }
        }
        return buffer;
    }

    void makeBuffers() {
        const double seconds[8] = {0.45, 0.2, 0.3, 0.35, 0.08, 0.4, 0.8, 3.8};
        const double hertz[8] = {55, 41, 200, 900, 7000, 5000, 440, 220};
        for (Voice voice : kAllVoices) {
            const auto v = static_cast<std::size_t>(voiceIndex(voice));
            buffers_[v] = decaying(v >= 6 ? 2 : 1, seconds[v], hertz[v]);
        }
    }

    void step() {
        const double t = queue_->clock().now() + kLookAhead;
        const auto nanos = [](double seconds) { return std::llround(seconds * 1e9); };
        for (Voice voice : kAllVoices) {
            if (voice == Voice::openHat && count_ % 8 != 6) continue;
            if (voice == Voice::pad && count_ % 32 != 0) continue;
            const auto v = static_cast<std::size_t>(voiceIndex(voice));
            engine_.schedule(voice, buffers_[v], 0.6f + 0.05f * static_cast<float>(count_ % 8), nanos(t));
            ++hits_;
        }
        engine_.schedule(Voice::hat, buffers_[4], 0.5f, nanos(t + kStep / 2));
        ++hits_;
        engine_.duck(t, 0.5f);
        engine_.setVolume(0.6f + 0.4f * static_cast<float>(count_ % 3) / 2.0f);
        engine_.setIdleGain(count_ % 40 < 20 ? 1.0f : 0.3f + 0.01f * static_cast<float>(count_ % 20));
        if (count_ % 16 == 0) engine_.setGroove(count_ % 32 == 0 ? 0.1 : 0.14);
        ++count_;
    }

    SynthEngine& engine_;
    std::unique_ptr<DispatchQueue> queue_;
    std::unique_ptr<TimerSource> timer_;
    std::array<SharedPcmBuffer, 8> buffers_;
    std::uint64_t count_ = 0;
    std::uint64_t hits_ = 0;
};

}  // namespace corvatune::testing
