#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "music/MusicSettings.h"
#include "replay/TraceReader.h"
#include "sensing/MetricsSource.h"

namespace corvatune {

/// Feeds a trace's figures to the conductor in place of the system monitor, one step line per
/// step, and hands on the settings changes that come before each step.
///
/// Which samples are steps: the conductor announces each step through its `beforeStep` hook
/// (wired to `stepStarting`); a sample without that announcement is an idle poll and gets the
/// last figures again without consuming the trace. Changes are read ahead right after a step's
/// figures and applied through `applyChange` (the conductor's setters, which run on its queue
/// before the next tick); on virtual time no tick plays two steps, so every change is in place
/// before its step. `stepStarting` checks that, and `outOfStep` says if it ever was not.
/// A step that starts after the trace's last one is served the last figures and marked
/// `pastEnd`, so whoever listens can drop what it plays.
///
/// Thread-safety: the conductor's queue only (the replay drives everything from one thread).
class ReplayMetricsSource final : public MetricsSource {
public:
    using ApplyChange = std::function<void(const SettingsChange&)>;

    ReplayMetricsSource(TraceReader& reader, MusicSettings initial);

    /// Reads up to the first step and folds the changes before it into `initialSettings`.
    /// False when the trace is malformed there (see `error`).
    bool prime();
    const MusicSettings& initialSettings() const { return expected_; }
    void setApplyChange(ApplyChange apply) { applyChange_ = std::move(apply); }

    /// The conductor's `beforeStep` hook.
    void stepStarting(const MusicSettings& settings);
    void sampleCPU(SystemMetrics& metrics) override;
    void sampleMemory(SystemMetrics& metrics) override;

    /// The 0-based number of the step being played (or last played); −1 before the first.
    std::int64_t currentStep() const { return currentStep_; }
    /// A step began after the trace's last one (or the trace has none and one began).
    bool pastEnd() const { return pastEnd_; }
    std::int64_t stepsServed() const { return stepsServed_; }
    /// A step played with settings other than the trace's.
    bool outOfStep() const { return outOfStep_; }
    /// The reader's error when the trace turned out malformed during the replay; else empty.
    const std::string& error() const { return error_; }

private:
    void readAhead();

    TraceReader& reader_;
    MusicSettings expected_;
    ApplyChange applyChange_;
    std::optional<SystemMetrics> next_;  ///< the figures of the next step; none past the end
    std::vector<SettingsChange> changesBeforeNext_;
    SystemMetrics served_;
    std::int64_t currentStep_ = -1;
    std::int64_t stepsServed_ = 0;
    bool inStep_ = false;
    bool pastEnd_ = false;
    bool outOfStep_ = false;
    std::string error_;
};

}  // namespace corvatune
