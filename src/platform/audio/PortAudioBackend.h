#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/audio/AudioBackend.h"

namespace corvatune {

/// The real output: PortAudio on ALSA's default device, which reaches PulseAudio and PipeWire
/// through ALSA's pulse plugin. 32-bit float, non-interleaved.
///
/// PortAudio is initialised on the first start and again after a start that found no output,
/// because it lists devices only when it initialises: a sound server that appears later is then
/// found by the next start. The noise PortAudio and ALSA print while probing is silenced.
///
/// A watcher thread notices a stream that ends on its own (PortAudio's finished callback, within
/// a few tens of milliseconds when the sound server dies) or, once it has played for a second,
/// stops calling back for longer than `kStallTimeout`, and reports it through the stream-end
/// handler, on the watcher thread. (A new stream may wait a second or two after its first few
/// blocks before it really runs: that is not a stall.)
///
/// Thread-safety: as AudioBackend.
class PortAudioBackend final : public AudioBackend {
public:
    static constexpr double kStallTimeout = 1.0;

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

private:
    struct Callbacks;

    std::optional<std::string> openStream(const AudioStreamFormat& format);
    void releasePortAudio();
    void watchStream();
    void stopWatcher();

    std::string deviceName_;
    bool initialized_ = false;
    void* stream_ = nullptr;
    double latency_;
    AudioRenderer* renderer_ = nullptr;
    AudioStreamFormat format_;

    // Written by the audio thread, read by the watcher.
    std::atomic<std::int64_t> framesRendered_{0};
    std::atomic<std::uint64_t> callbackCount_{0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> ended_{false};
    std::atomic<std::uint64_t> underruns_{0};  // never reset: counts over the back end's life

    std::mutex watcherMutex_;
    std::condition_variable watcherWake_;
    bool watcherQuit_ = false;
    std::thread watcher_;
    std::mutex handlerMutex_;
    StreamEndHandler onStreamEnd_;
};

}  // namespace corvatune
