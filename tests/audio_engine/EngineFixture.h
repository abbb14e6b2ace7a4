#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "audio/SynthEngine.h"
#include "platform/VirtualTimeline.h"
#include "platform/audio/OfflineAudioBackend.h"

namespace corvatune::testing {

/// A buffer of `frames` frames holding `value` in its first frame on every channel, zeros after.
inline SharedPcmBuffer impulse(std::uint32_t channels, std::uint32_t frames, float value) {
    auto buffer = PcmBuffer::make(PcmFormat::standard(channels), frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t c = 0; c < channels; ++c) buffer->channelData(c)[0] = value;
    return buffer;
}

/// A steady sine of `seconds` on every channel.
inline SharedPcmBuffer tone(std::uint32_t channels, double seconds, double hertz, float amplitude) {
    const auto frames = static_cast<std::uint32_t>(seconds * 44100.0);
    auto buffer = PcmBuffer::make(PcmFormat::standard(channels), frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t c = 0; c < channels; ++c) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            buffer->channelData(c)[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hertz * i / 44100.0));
        }
    }
    return buffer;
}

/// The synth engine on the offline back end and a virtual timeline: everything runs on the
/// test's thread, in virtual time, deterministically.
struct OfflineEngine {
    explicit OfflineEngine(OfflineAudioBackend::Options options = defaultOptions(), double startTime = 100.0)
        : timeline(startTime) {
        auto owned = std::make_unique<OfflineAudioBackend>(timeline, options);
        backend = owned.get();
        engine = std::make_unique<SynthEngine>(PcmFormat::standard(1), PcmFormat::standard(2), std::move(owned),
                                               timeline.makeQueue("ducker"));
    }

    static OfflineAudioBackend::Options defaultOptions() {
        OfflineAudioBackend::Options options;
        options.captureOutput = true;
        return options;
    }

    /// Starts engine and players; fails the test when either does not start.
    void play() {
        ASSERT_EQ(engine->startEngine(), "");
        ASSERT_TRUE(engine->startPlayers());
    }

    static std::int64_t nanos(double seconds) { return std::llround(seconds * 1e9); }

    /// Index of the first sample of the captured left channel whose magnitude exceeds `floor`.
    std::int64_t firstSoundingFrame(float floor = 1e-6f) const {
        const std::vector<float>& left = backend->captured()[0];
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (std::fabs(left[i]) > floor) return static_cast<std::int64_t>(i);
        }
        return -1;
    }

    VirtualTimeline timeline;
    OfflineAudioBackend* backend;
    std::unique_ptr<SynthEngine> engine;
};

}  // namespace corvatune::testing
