#pragma once

#include <atomic>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/StreamWatcher.h"

namespace corvatune {

/// The real output: PortAudio on ALSA's default device, which reaches PulseAudio and PipeWire
/// through ALSA's pulse plugin. 32-bit float, non-interleaved.
///
/// PortAudio is initialised on the first start and again after a start that found no output,
/// because it lists devices only when it initialises: a sound server that appears later is then
/// found by the next start. The noise PortAudio and ALSA print while probing is silenced.
///
/// A `StreamWatcher` reports a stream that ends on its own (PortAudio's finished callback, within
/// a few tens of milliseconds when the sound server dies) or stalls.
///
/// Thread-safety: as AudioBackend.
class PortAudioBackend final : public AudioBackend {
public:
    /// `deviceName` empty: the default output. Otherwise the first device whose name matches.
    explicit PortAudioBackend(std::string deviceName = {});
    ~PortAudioBackend() override;
    PortAudioBackend(const PortAudioBackend&) = delete;
    PortAudioBackend& operator=(const PortAudioBackend&) = delete;

    std::optional<std::string> start(const AudioStreamFormat& format, AudioRenderer& renderer) override;
    void stop() override;
    bool isRunning() const override;
    double outputLatency() const override;
    void setStreamEndHandler(StreamEndHandler handler) override;
    std::uint64_t outputUnderruns() const override { return underruns_.load(std::memory_order_relaxed); }
    static constexpr const char* kKind = "PortAudio (ALSA)";
    const char* kind() const override { return kKind; }

private:
    struct Callbacks;

    std::optional<std::string> openStream(const AudioStreamFormat& format);
    void releasePortAudio();

    std::string deviceName_;
    bool initialized_ = false;
    void* stream_ = nullptr;
    double latency_;
    AudioRenderer* renderer_ = nullptr;
    AudioStreamFormat format_;

    StreamWatcher watcher_;
    std::atomic<std::uint64_t> underruns_{0};  // never reset: counts over the back end's life
};

}  // namespace corvatune
