/*
 * Serves a trace's figures while holding one step read ahead. After prime, a step runs
 * stepStarting, sampleCPU, sampleMemory in that order; the memory sample ends the step, keeps its
 * figures for later idle polls, reads on and applies the changes found.
 */
#include "replay/ReplayMetricsSource.h"

namespace corvatune {

ReplayMetricsSource::ReplayMetricsSource(TraceReader& reader, MusicSettings initial)
    : reader_(reader), expected_(std::move(initial)) {}

// At the end or on an error next_ stays empty, which makes the next step count as past the end.
void ReplayMetricsSource::readAhead() {
    next_.reset();
    changesBeforeNext_.clear();
    TraceRecord record;
    while (true) {
        switch (reader_.next(record)) {
            case TraceReader::Next::end:
                return;
            case TraceReader::Next::error:
                error_ = reader_.error();
                return;
            case TraceReader::Next::record:
                break;
        }
        if (auto* change = std::get_if<SettingsChange>(&record)) {
            changesBeforeNext_.push_back(std::move(*change));
            continue;
        }
        next_ = std::move(std::get<SystemMetrics>(record));
        return;
    }
}

bool ReplayMetricsSource::prime() {
    readAhead();
    // These changes only shape the initial settings; applyChange_ is not called for them.
    for (const SettingsChange& change : changesBeforeNext_) change.applyTo(expected_);
    changesBeforeNext_.clear();
    return error_.empty();
}

void ReplayMetricsSource::stepStarting(const MusicSettings& settings) {
    ++currentStep_;
    inStep_ = true;
    if (!next_) {
        pastEnd_ = true;
        return;
    }
    if (!SettingsChange::between(expected_, settings).empty()) outOfStep_ = true;
}

void ReplayMetricsSource::sampleCPU(SystemMetrics& metrics) {
    // The step is left in place here, so that the memory sample finds the same record.
    const SystemMetrics& figures = inStep_ && next_ ? *next_ : served_;
    copyCpuFigures(figures, metrics);
}

void ReplayMetricsSource::sampleMemory(SystemMetrics& metrics) {
    const SystemMetrics& figures = inStep_ && next_ ? *next_ : served_;
    copyMemoryFigures(figures, metrics);
    if (!inStep_ || !next_) {
        inStep_ = false;
        return;
    }
    inStep_ = false;
    // The figures must be moved out before readAhead, which resets next_.
    served_ = std::move(*next_);
    ++stepsServed_;
    readAhead();
    for (const SettingsChange& change : changesBeforeNext_) {
        change.applyTo(expected_);
        if (applyChange_) applyChange_(change);
    }
}

}  // namespace corvatune
