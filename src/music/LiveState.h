#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "music/LiveSnapshot.h"
#include "music/VisualEvent.h"
#include "platform/Clock.h"
#include "platform/HostClock.h"
#include "sensing/SystemMetrics.h"

namespace corvatune {

/// The one object shared between the sound side and the screen.
///
/// The sequencer pushes timed events into it; the output tap stores the latest analysis; each view
/// frame applies the events that have come due and takes a `LiveSnapshot`. It also does all the
/// visual smoothing: metric easing, band and level fall-off, per-instrument flash decay and the
/// rolling histories. Times are seconds on the clock the audio is scheduled against.
///
/// Thread-safety: every public operation may be called from any thread; one mutex guards all state
/// and is held only for the operation itself, with no call out of this class inside it.
/// By role: the sequencer's queue calls push, setTarget, reset and clearAudio; the output tap's
/// thread calls isAnalysisEnabled and storeAnalysis (never holding the lock while it analyses);
/// the main thread calls setAnalysisEnabled and the frame read.
class LiveState {
public:
    static constexpr std::size_t kMaxPendingEvents = 512;
    /// Core events beyond this index are ignored: no machine has that many CPUs, and a stray index
    /// must not grow the per-core arrays without bound.
    static constexpr std::int64_t kMaxCoreIndex = 8191;

    /// `clock` must outlive the live state; it is read at construction and when an undrained
    /// event queue overflows.
    explicit LiveState(const Clock& clock = HostClock::shared());
    LiveState(const LiveState&) = delete;
    LiveState& operator=(const LiveState&) = delete;

    /// Queues an event. When more than kMaxPendingEvents wait (nobody draws while the window is
    /// hidden), every event due by the clock's now is applied at once.
    void push(VisualEvent event);
    /// The figures to ease toward while no step events arrive (music paused).
    void setTarget(SystemMetrics metrics);
    /// Drops pending events and clears the per-step visuals: grid, idle flag, hit strengths.
    void reset();
    /// Silences the analysis figures; the shown bands and level then fall off by themselves.
    void clearAudio();

    /// While disabled, stores are ignored and the analysis figures are silent.
    void setAnalysisEnabled(bool enabled);
    bool isAnalysisEnabled() const;
    /// The output tap's latest figures; ignored while analysis is disabled. Allocates nothing.
    void storeAnalysis(std::span<const float, LiveSnapshot::kBandCount> bands,
                       std::span<const float, LiveSnapshot::kWavePoints> wave, float level, float normLevel);

    /// The per-frame read with `now` from the caller's clock: lock, apply due events, snapshot, unlock.
    LiveSnapshot readFrame(double now);

    /// The lock held for one frame read, for a caller that needs the two steps separately.
    /// Lives on the stack of one thread; the live state is locked for as long as it exists, so
    /// no other operation of the same live state may be called while holding it.
    class FrameLock {
    public:
        /// Applies, in push order, every event whose time is at or before `now`; later ones stay queued.
        void applyDueEvents(double now) { state_.applyDueEvents(now); }
        /// Advances the smoothing to `now` and copies out everything a view frame draws.
        LiveSnapshot makeSnapshot(double now) { return state_.makeSnapshot(now); }

    private:
        friend class LiveState;
        explicit FrameLock(LiveState& state) : state_(state), lock_(state.mutex_) {}
        LiveState& state_;
        std::unique_lock<std::mutex> lock_;
    };
    FrameLock lockForFrame() { return FrameLock(*this); }

private:
    using Grid = LiveSnapshot::Grid;

    // These expect mutex_ to be held.
    void applyDueEvents(double now);
    void apply(const VisualEvent::Step& step);
    void apply(const VisualEvent::Hit& hit, double time);
    void apply(const VisualEvent::Core& core, double time);
    void silenceAnalysis();
    LiveSnapshot makeSnapshot(double now);
    void easeMetrics(double k);
    void fallOff(double dt);
    void pushHistories(double now);
    LiveSnapshot copyOut(double now) const;

    const Clock& clock_;
    mutable std::mutex mutex_;

    std::vector<VisualEvent> events_;
    SystemMetrics target_;
    SystemMetrics shown_;
    double bpm_ = 0;
    std::int64_t step_ = 0;
    std::int64_t bar_ = 0;
    std::string chord_ = LiveSnapshot().chord;
    bool idle_ = false;
    Grid grid_{};
    std::array<double, LiveSnapshot::kInstrumentCount> hitTime_;
    std::array<double, LiveSnapshot::kInstrumentCount> hitVel_{};
    std::vector<double> coreHitTime_;
    std::vector<double> coreHitVel_;  // always as long as coreHitTime_
    std::array<float, LiveSnapshot::kBandCount> rawBands_{};
    std::array<float, LiveSnapshot::kBandCount> shownBands_{};
    std::array<float, LiveSnapshot::kWavePoints> wave_{};
    float level_ = 0;
    float normLevel_ = 0;
    float shownLevel_ = 0;
    LiveSnapshot::MetricHistory cpuHist_{};
    LiveSnapshot::MetricHistory ramHist_{};
    LiveSnapshot::LevelHistory levelHist_{};
    double lastMetricPush_ = 0;
    double lastLevelPush_ = 0;
    double lastSnapshot_;
    bool analysisEnabled_ = true;
};

}  // namespace corvatune
