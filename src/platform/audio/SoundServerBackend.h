#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/InterleavedRender.h"
#include "platform/audio/StreamWatcher.h"

struct pa_stream;

namespace corvatune {

class SoundServerConnection;

/// The native output: one playback stream on the sound server (PulseAudio, or PipeWire through
/// pipewire-pulse) through libpulse. The desktop's mixer shows it as the program's "Live Mix",
/// with the program's icon, as music. 32-bit float, interleaved on the wire.
///
/// Timing comes from the server: each block's output delay is its first frame's position in the
/// stream minus the server's playback position, as its last timing report gives it carried on by
/// the wall clock; the host-time mapping then fits these delays as it fits a device's.
///
/// Outputs: with no choice ("") the stream follows the server's default as it changes. With a
/// chosen output it plays there; when that output goes away the server moves the stream to the
/// default and the back end says so once through the notice handler; when it comes back the
/// stream goes back to it. A chosen output that does not exist when a stream starts plays on
/// the default, with the same notice.
///
/// Pausing corks the stream: the server stops reading it, so that with nothing else playing it
/// may suspend the output and the device sleeps. The stream keeps its place, its output and its
/// choice, and follows the outputs as it does while playing; the next `start` uncorks it.
///
/// A `StreamWatcher` reports a stream or server that ends, or a stream that stalls (a corked one
/// never does).
///
/// Thread-safety: as AudioBackend. libpulse's callbacks, the rendering among them, run on the
/// connection's event thread, which is the audio thread here.
class SoundServerBackend final : public AudioBackend {
public:
    explicit SoundServerBackend(std::string outputName = {});
    ~SoundServerBackend() override;
    SoundServerBackend(const SoundServerBackend&) = delete;
    SoundServerBackend& operator=(const SoundServerBackend&) = delete;

    std::optional<std::string> start(const AudioStreamFormat& format, AudioRenderer& renderer) override;
    void stop() override;
    void pause() override;
    bool isRunning() const override;
    double outputLatency() const override;
    void setStreamEndHandler(StreamEndHandler handler) override { watcher_.setHandler(std::move(handler)); }
    std::uint64_t outputUnderruns() const override { return underruns_.load(std::memory_order_relaxed); }
    static constexpr const char* kKind = "sound server (native, libpulse)";
    const char* kind() const override { return kKind; }
    void chooseOutput(const std::string& name) override;
    void setNoticeHandler(NoticeHandler handler) override;

private:
    struct Callbacks;

    std::optional<std::string> openStream(const AudioStreamFormat& format);
    bool resume(const AudioStreamFormat& format, AudioRenderer& renderer);
    void cork(bool corked);
    bool chosenOutputIsPresent(const std::string& name);
    bool waitUntilReady(double timeoutSeconds);
    void waitUntilTimed(double timeoutSeconds) const;
    void closeStream();

    // Event thread, with the loop's lock held.
    void writeBlocks(std::size_t bytes);
    double heardDelay(std::int64_t firstFrame) const;
    void followChosenOutput();
    void noticeWhereItPlays();
    void tell(const std::string& message);

    std::string chosenOutput() const;

    std::mutex streamMutex_;  // guards connection_ and stream_ against chooseOutput
    std::unique_ptr<SoundServerConnection> connection_;
    pa_stream* stream_ = nullptr;
    AudioRenderer* renderer_ = nullptr;
    AudioStreamFormat format_;
    InterleavedRender interleave_;
    bool played_ = false;  // the stream reached the server; event thread, or the control thread holding the loop's lock
    bool corked_ = false;  // paused; written by the control thread holding the loop's lock
    double latency_;
    StreamWatcher watcher_;
    std::atomic<std::uint64_t> underruns_{0};  // never reset: counts over the back end's life
    /// Blocks since the start that carried the server's time; written by the event thread.
    std::atomic<int> timedBlocks_{0};
    static constexpr int kTimedBlocksToStart = 16;

    mutable std::mutex choiceMutex_;
    std::string chosen_;
    std::string chosenDescription_;
    bool toldChosenIsMissing_ = false;
    NoticeHandler onNotice_;
};

}  // namespace corvatune
