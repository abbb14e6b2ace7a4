#pragma once

#include <readerwriterqueue/readerwriterqueue.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/Ducker.h"
#include "audio/HostTimeMapper.h"
#include "audio/MixGraph.h"
#include "audio/OutputTap.h"
#include "audio/SynthControl.h"
#include "audio/Voice.h"
#include "platform/DispatchQueue.h"
#include "platform/PcmBuffer.h"
#include "platform/audio/AudioBackend.h"

namespace corvatune {

/// The audio engine: the mixing graph on an audio back end, the scheduling of hits on the
/// eight player pools, the sidechain ducker and the output tap.
///
/// A hit is copied at its level (velocity × the voice's gain) on the calling thread and handed
/// to the audio thread through a fixed-capacity lock-free queue with its host time; the audio
/// thread maps the time to an output frame (HostTimeMapper) and the player starts it exactly
/// there. Buffers the audio thread is done with come back through a second queue and are freed
/// on the calling side. The audio thread never allocates, frees, locks or makes a system call.
///
/// Thread-safety:
/// - `startEngine`, `startPlayers`, `stopPlayers`, `stopEngine`, `pauseEngine`, `schedule`,
///   `setGroove`, `setIdleGain`, `idleGain`, `lastStart`, `cursor` and `ducker`: one control
///   thread at a time (the conductor's queue). `silentSeconds`: any thread.
/// - `setVolume`/`volume`, `chooseOutput` and `setOnBuffer`/`setOnConfigurationChange`/`setOnNotice`:
///   any thread.
/// - `onBuffer` is called on the tap thread; `onConfigurationChange` on the back end's watcher
///   thread (never the audio thread). Both must hand their work on.
class SynthEngine final : public SynthControl, private AudioRenderer, private FinishedBufferSink {
public:
    using BufferCallback = std::function<void(SharedPcmBuffer)>;
    using ConfigurationCallback = std::function<void()>;

    static constexpr std::size_t kCommandCapacity = 1024;
    static constexpr std::size_t kFinishedCapacity = 1024;
    /// How far ahead of the clock the ducker computes the music bus's gain: a block and the
    /// gain's smoothing.
    static constexpr double kDuckerLookAhead = 0.012;

    /// `duckerQueue` is a serial queue for the ducker; its clock is the host clock of every time
    /// handed to the engine (a virtual timeline's queue in tests).
    SynthEngine(PcmFormat mono, PcmFormat stereo, std::unique_ptr<AudioBackend> backend,
                std::unique_ptr<DispatchQueue> duckerQueue);
    ~SynthEngine() override;
    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    /// Starts the output. Does nothing on a running engine. Returns the back end's description
    /// of the failure, unchanged, or an empty string on success.
    std::string startEngine() override;
    /// False (and nothing else) when the engine is not running; otherwise plays every player,
    /// sets the ducker's latency and starts it.
    bool startPlayers() override;
    /// Stops the ducker (gain back to 1) and every player, dropping what they had scheduled.
    void stopPlayers() override;
    /// Stops the output.
    void stopEngine() override;
    /// Pauses the output (the back end corks or stops its stream) and the tap; `startEngine`
    /// resumes them.
    void pauseEngine() override;
    bool isRunning() const override;
    /// Counted at the limiter's output, block by block, on the audio thread.
    double silentSeconds() const override;
    /// Seconds from rendering to hearing, as the device reports it; NaN when unknown.
    double outputPresentationLatency() const override;

    /// Retimes the two delays to 3 and 2 steps (0.1…1.5 s), each only when it moves by more
    /// than 20 ms.
    void setGroove(double stepDuration) override;
    /// Plays `buffer` × velocity × the voice's gain at `hostTimeNanos` (nanoseconds of the host
    /// clock) on the voice's next player. A level of 0.001 or less, a buffer that cannot be
    /// copied or does not have the voice's channel count is dropped and the cursor stays.
    void schedule(Voice voice, const SharedPcmBuffer& buffer, float velocity, std::int64_t hostTimeNanos) override;
    /// Applies the idle fader's gain when it moves by more than 0.0005 or returns to exactly 1.
    void setIdleGain(float gain) override;
    float idleGain() const { return idleGain_; }

    void setVolume(float volume) override;
    float volume() const override;

    double lastStart() const override { return lastStart_; }
    Ducker& ducker() { return ducker_; }
    void duck(double time, float depth) override { ducker_.add(time, depth); }
    int cursor(Voice voice) const { return cursor_[voiceIndex(voice)]; }

    void setOnBuffer(BufferCallback callback);
    void setOnConfigurationChange(ConfigurationCallback callback) override;
    void setOnNotice(std::function<void(const std::string&)> callback) override {
        backend_->setNoticeHandler(std::move(callback));
    }
    void chooseOutput(const std::string& name) override { backend_->chooseOutput(name); }

    /// Inspection for tests and diagnostics.
    const MixGraph& mixGraph() const { return graph_; }
    std::uint64_t outputUnderruns() const override { return backend_->outputUnderruns(); }
    const AudioBackend& backend() const { return *backend_; }
    /// Delivers the tap buffers already rendered (the tap thread does this every few ms).
    void flushTap() { tap_.deliverPending(); }

private:
    struct Command {
        enum class Kind : std::uint8_t { schedule, playAll, stopAll };
        Kind kind = Kind::schedule;
        std::uint8_t voice = 0;
        std::uint8_t player = 0;
        std::int64_t hostTimeNanos = 0;
        SharedPcmBuffer buffer;
    };

    // AudioRenderer
    void streamWillStart(double sampleRate, double outputLatency) override;
    void render(float* const* channels, std::uint32_t channelCount, std::uint32_t frames,
                const AudioRenderTime& time) noexcept CORVATUNE_NONBLOCKING override;
    // FinishedBufferSink
    bool tryRelease(SharedPcmBuffer& buffer) noexcept CORVATUNE_NONBLOCKING override;

    void applyCommands() noexcept CORVATUNE_NONBLOCKING;
    void applyCommand(Command& command) noexcept CORVATUNE_NONBLOCKING;
    void writeOutput(float* const* channels, std::uint32_t channelCount, std::uint32_t offset,
                     std::uint32_t frames) noexcept CORVATUNE_NONBLOCKING;
    void countSilence(std::uint32_t frames) noexcept CORVATUNE_NONBLOCKING;
    bool sendCommand(Command command);
    /// Frees what the audio thread gave back. Caller holds `controlMutex_`.
    void collectFinishedLocked();
    void collectFinished();
    void configurationChanged();

    PcmFormat monoFormat_;
    PcmFormat stereoFormat_;
    std::unique_ptr<AudioBackend> backend_;
    std::unique_ptr<DispatchQueue> duckerQueue_;

    // Control side of the two queues: producer of commands, consumer of finished buffers.
    std::mutex controlMutex_;
    std::size_t buffersOutstanding_ = 0;
    moodycamel::ReaderWriterQueue<Command> commands_{kCommandCapacity};
    moodycamel::ReaderWriterQueue<SharedPcmBuffer> finished_{kFinishedCapacity};

    MixGraph graph_;
    HostTimeMapper mapper_;
    OutputTap tap_;
    Ducker ducker_;

    /// Frames in a row, up to the last block, below the silence level; written by the audio thread.
    std::atomic<std::int64_t> silentFrames_{0};
    /// −80 dBFS: a tail this quiet is gone for the ear, while the reverb and the delays would take
    /// seconds more to reach true zero.
    static constexpr float kSilenceLevel = 1e-4f;

    std::array<int, kVoiceCount> cursor_{};
    float idleGain_ = 1.0f;
    double lastStart_;

    mutable std::mutex volumeLock_;
    float cachedVolume_ = 1.0f;

    std::mutex callbackMutex_;
    ConfigurationCallback onConfigurationChange_;
};

}  // namespace corvatune
