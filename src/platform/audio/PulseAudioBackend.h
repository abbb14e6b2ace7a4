#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/AudioBackend.h"

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace corvatune {

/// The real output on a PulseAudio-compatible sound server (PulseAudio itself, or PipeWire through
/// pipewire-pulse), spoken to natively: the stream carries the program's name, icon and role into
/// the desktop's mixer, and it can play on any of the server's outputs.
///
/// Each `start` connects afresh (a server that died and came back is found again) and plays one
/// 32-bit float stream, rendered in blocks of the format's size on libpulse's main-loop thread
/// (the audio thread here). The server's own timing information says when each block is heard.
///
/// Outputs: with no output chosen the stream follows the server's default as it changes. A chosen
/// output that goes away leaves the music on the default and raises one notice; when it comes
/// back the music returns to it.
///
/// A watcher thread reports a stream that ends on its own (server gone, stream killed) or that
/// stops asking for sound for `kStallTimeout` after a second of play, through the stream-end
/// handler; notices go out on the same thread.
///
/// Thread-safety: as AudioBackend; `chooseOutput` from any thread but the audio thread.
class PulseAudioBackend final : public AudioBackend {
public:
    static constexpr double kStallTimeout = 1.0;
    /// How far ahead of the listener the stream asks to be filled. Every hit is scheduled well
    /// ahead of its time, so a deeper buffer costs the music nothing; 40 ms ran dry a few times in
    /// five minutes on a quiet 2-core machine, and 100 ms once under the stress test at max.
    static constexpr double kTargetLatency = 0.2;
    static constexpr double kConnectTimeout = 2.0;

    explicit PulseAudioBackend(std::string outputName = {});
    ~PulseAudioBackend() override;
    PulseAudioBackend(const PulseAudioBackend&) = delete;
    PulseAudioBackend& operator=(const PulseAudioBackend&) = delete;

    std::optional<std::string> start(const AudioStreamFormat& format, AudioRenderer& renderer) override;
    void stop() override;
    bool isRunning() const override;
    double outputLatency() const override;
    void setStreamEndHandler(StreamEndHandler handler) override;
    std::uint64_t outputUnderruns() const override { return underruns_.load(std::memory_order_relaxed); }
    void chooseOutput(const std::string& name) override;
    void setNoticeHandler(NoticeHandler handler) override;
    std::string kind() const override;

    /// The server's name of the output the stream plays on now; empty when none. Any thread.
    std::string currentOutput() const;

private:
    struct Callbacks;

    std::optional<std::string> connectContext();
    std::optional<std::string> connectStream(const std::string& output);
    bool waitFor(const std::function<bool()>& done);
    void fill(std::size_t bytes);
    void renderInterleaved(float* out, std::uint32_t frames, const AudioRenderTime& time) noexcept CORVATUNE_NONBLOCKING;
    AudioRenderTime blockTime() const;
    void followOutputs();
    void followWantedOutput();
    void deliverNotice();
    void moveStreamTo(const std::string& output);
    void noteWhereTheStreamPlays();
    void watchStream();
    void stopWatcher();
    void tearDown();

    // Guards the choice of output and the main-loop's existence between the control thread and
    // `chooseOutput`'s callers.
    mutable std::mutex controlMutex_;
    std::string chosen_;
    mutable std::mutex kindMutex_;
    std::string serverKind_;  // kindMutex_

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool timedOut_ = false;  // main-loop lock
    std::string wanted_;         // main-loop lock: the chosen output, as the main-loop thread sees it
    std::string defaultOutput_;  // main-loop lock
    std::string playingOn_;      // main-loop lock
    bool lossNoticed_ = false;   // main-loop lock

    AudioRenderer* renderer_ = nullptr;
    AudioStreamFormat format_;
    double latency_;
    std::vector<float> scratch_;  // one block per channel, non-interleaved; sized before the stream starts
    std::int64_t framesWritten_ = 0;  // audio thread

    std::atomic<std::int64_t> framesRendered_{0};
    std::atomic<std::uint64_t> callbackCount_{0};
    std::atomic<bool> failed_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> noticePending_{false};
    std::atomic<std::uint64_t> underruns_{0};

    std::mutex watcherMutex_;
    std::condition_variable watcherWake_;
    bool watcherQuit_ = false;
    std::thread watcher_;
    std::mutex handlerMutex_;
    StreamEndHandler onStreamEnd_;
    NoticeHandler onNotice_;
    std::string notice_;  // handlerMutex_
};

}  // namespace corvatune
