#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio/Voice.h"
#include "music/Instrument.h"
#include "music/MusicSettings.h"
#include "music/Scale.h"
#include "music/ScoreListener.h"
#include "platform/DispatchQueue.h"
#include "platform/PcmBuffer.h"
#include "platform/Xorshift.h"
#include "sensing/CoreRoles.h"
#include "sensing/IdleDetector.h"
#include "sensing/SystemMetrics.h"

namespace corvatune {

class LiveState;
class MetricsSource;
class SoundLibrary;
class SynthControl;
struct StepFigures;

/// The generative sequencer. While the music plays, a strict timer on the conductor's own serial
/// queue schedules every sixteenth-note step that starts within the look-ahead: it samples the
/// machine, turns the figures into a tempo and intensities, and lets six voices schedule sounds
/// at exact host times. It also owns transport, recovery from audio failures, the idle fader and
/// the user's musical settings.
///
/// Thread-safety: every public method may be called from any thread; each enqueues its work on
/// the conductor's queue and returns at once, except `shutDown()`, which waits for it. Transport
/// reports are delivered through `postReport` (to the main thread in the program). All fields
/// are touched only on the conductor's queue: the queue is the lock.
class Conductor : public std::enable_shared_from_this<Conductor> {
public:
    /// (playing, command, error message or none)
    using TransportReport = std::function<void(bool, std::int64_t, std::optional<std::string>)>;
    /// Runs a job on the thread that receives transport reports.
    using Post = std::function<void(std::function<void()>)>;

    struct Parts {
        SynthControl& engine;
        LiveState& live;
        std::unique_ptr<DispatchQueue> queue;      ///< the conductor's own serial queue
        Post postReport;                           ///< delivers transport reports
        DispatchQueue& background;                 ///< pad renders ahead of time
        std::unique_ptr<MetricsSource> monitor;    ///< the machine's figures
        CoreRoles roles;                           ///< the detected roles of the cores
        /// Makes roles for a core count that differs from the detected one.
        std::function<CoreRoles(std::size_t coreCount)> rolesForCount;
        /// Optional: told on the conductor's queue at the start of every step, before its figures
        /// are sampled, with the settings the step plays with. Idle polls do not call it, so a
        /// source that records or replays figures can tell the samples of steps apart.
        std::function<void(const MusicSettings&)> beforeStep = {};
        /// Optional: hears every step and hit; must outlive the conductor.
        ScoreListener* score = nullptr;
    };

    /// Where the figures come from, with the roles of the voices they give.
    struct Source {
        std::unique_ptr<MetricsSource> monitor;
        CoreRoles roles;                                          ///< as `Parts::roles`
        std::function<CoreRoles(std::size_t coreCount)> rolesForCount;  ///< as `Parts::rolesForCount`
    };

    /// Builds the conductor and enqueues the warming of the sound cache.
    static std::shared_ptr<Conductor> make(Parts parts);
    ~Conductor();
    Conductor(const Conductor&) = delete;
    Conductor& operator=(const Conductor&) = delete;

    /// Installs the report callback; call before `start()`. Reports run through `postReport`.
    void setOnTransport(TransportReport report);
    /// Installs the callback for what the user should know while the music goes on (the chosen
    /// output went away); call before `start()`. Notices run through `postReport`.
    void setOnNotice(std::function<void(const std::string&)> notice);
    /// Creates and starts the timer (slow cadence until playing).
    void start();

    void setPlaying(bool playing, std::int64_t command);
    void setManualBPM(std::optional<double> bpm);
    void setSensitivity(double value);
    void setMuted(std::set<Instrument> muted);
    void setIdleFade(bool on);
    void setKey(int root, Scale scale);
    void systemWillSleep();
    void systemDidWake();
    /// Takes the figures from `source` from the next step or idle poll on, with the roles
    /// recomputed for it. The source it replaces is released on the background queue, as
    /// letting it go may wait (a poller ends its request in flight first).
    void useMetricsSource(Source source);
    /// For the engine's configuration-change callback: any thread.
    void configurationChangedAsync();
    /// Fades out and stops the engine; blocks until done. Not from the conductor's queue.
    void shutDown();

    DispatchQueue& queue() { return *queue_; }

    /// Steps whose start time had already passed when their sounds were handed to the engine.
    /// Any thread.
    std::int64_t lateSteps() const { return lateSteps_.load(std::memory_order_relaxed); }
    /// Times the clock fell more than 0.25 s behind and skipped ahead. Any thread.
    std::int64_t resyncs() const { return resyncs_.load(std::memory_order_relaxed); }
    /// The sample memory the sound library holds in its caches. Any thread.
    std::int64_t soundBytes() const;

    static constexpr double kLookahead = 0.14;

private:
    explicit Conductor(Parts parts);

    // Clock and steps.
    void tick();
    void updateTimer();
    double processStep(double t);
    StepFigures measureStep(double t);
    void updateRoles(const SystemMetrics& metrics);
    void pushStepEvent(double t, const StepFigures& step);

    // Voices.
    void playVoices(const StepFigures& step);
    bool playKick(const StepFigures& step, double& kickWeight);
    void playBass(const StepFigures& step, bool followsKick, double kickWeight);
    void playSnares(const StepFigures& step);
    void playHats(const StepFigures& step);
    void playMelody(const StepFigures& step);
    std::optional<int> pickKey(const std::array<double, 8>& level, const std::vector<int>& keys,
                               const std::set<int>& chordPCs, bool strong, std::optional<int> harmonyWith);
    void playKey(int key, int note, float velocity, const StepFigures& step);
    void playPad(const StepFigures& step);
    void scheduleSound(const SoundKey& sound, double time, double velocity, int step);

    // Transport, recovery, idle.
    void startPlaying(std::int64_t command);
    void stopPlaying(std::int64_t command);
    bool goLive();
    void report(std::optional<std::string> error);
    void notify(const std::string& message);
    void scheduleRecovery(double after);
    void recover();
    void giveUpRecovery();
    void configurationChanged();
    void goQuiet();
    void scheduleIdleEnginePause();
    void pauseSilentEngine();
    void prewarm();
    void updateIdleFader(double now);
    double now() const;

    // Enqueues `job` with the conductor held weakly.
    void enqueue(std::function<void(Conductor&)> job);
    void enqueueAfter(double delay, std::function<void(Conductor&)> job);

    SynthControl& engine_;
    LiveState& live_;
    std::unique_ptr<DispatchQueue> queue_;
    Post postReport_;
    DispatchQueue& background_;
    std::unique_ptr<SoundLibrary> library_;
    std::unique_ptr<MetricsSource> monitor_;
    std::function<CoreRoles(std::size_t)> rolesForCount_;
    std::function<void(const MusicSettings&)> beforeStep_;
    ScoreListener* score_;
    std::unique_ptr<TimerSource> timer_;
    bool timerFast_ = false;
    TransportReport onTransport_;
    std::function<void(const std::string&)> onNotice_;
    bool playing_ = false;
    bool engineLive_ = false;
    std::int64_t lastCommand_ = 0;
    std::int64_t recoveryGeneration_ = 0;
    int recoveryAttempts_ = 0;
    std::int64_t idleGeneration_ = 0;
    std::string lastStartError_;
    std::optional<double> manualBPM_;
    double sensitivity_ = 1.5;
    std::set<Instrument> muted_;
    int rootPC_ = 9;
    Scale scale_ = Scale::minorPent;
    std::int64_t stepCounter_ = 0;
    double nextStepTime_ = 0;
    double bpm_ = 78;
    double lastIdlePoll_ = 0;
    double visualLatency_ = 0;
    Xorshift rng_{0xB347C0DEULL};
    CoreRoles detectedRoles_;
    CoreRoles roles_;
    std::optional<int> lastMelodyKey_;
    bool idleFade_ = true;
    IdleDetector idleDetector_;
    double idleLevel_ = 1.0;
    double lastFaderTick_ = 0;
    XorshiftGenerator rngAdapter_{Xorshift{0x51F7AB1EULL}};
    // Written on the queue, read by diagnostics on any thread.
    std::atomic<std::int64_t> lateSteps_{0};
    std::atomic<std::int64_t> resyncs_{0};
};

}  // namespace corvatune
