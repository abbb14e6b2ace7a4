/*
 * Turns timed events and the latest sound analysis into the smoothed figures a view frame draws.
 * Pushed events wait in a queue until a frame read, or an overfull queue, applies the due ones,
 * which set targets, grid cells and hit strengths. A snapshot then eases or sinks the shown values
 * by the time since the previous one, samples them into the histories and copies everything out.
 * Raw and shown values are kept apart, so writers change only the raw side and the motion happens
 * in the frame read.
 */
#include "music/LiveState.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvatune {

namespace {

constexpr double kNeverHit = -100;
constexpr double kMaxFrameGap = 0.1;        // a frame after a long pause eases only this far
constexpr double kEaseRate = 14;            // per second
constexpr double kBandFallPerSecond = 2.2;
constexpr double kLevelFallPerSecond = 2.5;
constexpr double kLevelHistoryInterval = 0.045;
constexpr double kMetricHistoryInterval = 0.25;
constexpr double kCoreFlashDecay = 4;       // per second


template <std::size_t N>
void pushHistory(std::array<float, N>& history, float value) {
    std::shift_left(history.begin(), history.end(), 1);
    history.back() = value;
}

bool isGridStep(std::int64_t step) { return step >= 0 && step < static_cast<std::int64_t>(LiveSnapshot::kGridSteps); }

double ease(double shown, double target, double k) { return shown + (target - shown) * k; }

}  // namespace

LiveState::LiveState(const Clock& clock) : clock_(clock), lastSnapshot_(clock.now()) {
    hitTime_.fill(kNeverHit);
    // One slot more than the limit, because push appends before it checks the size.
    events_.reserve(kMaxPendingEvents + 1);
}

void LiveState::push(VisualEvent event) {
    const std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    // Only due events leave the queue; those still ahead stay, so the limit triggers draining and
    // is not a hard cap.
    if (events_.size() > kMaxPendingEvents) applyDueEvents(clock_.now());
}

void LiveState::setTarget(SystemMetrics metrics) {
    const std::lock_guard lock(mutex_);
    target_ = std::move(metrics);
}

void LiveState::reset() {
    const std::lock_guard lock(mutex_);
    events_.clear();
    idle_ = false;
    grid_ = LiveSnapshot().grid;
    hitVel_.fill(0);
    std::fill(coreHitVel_.begin(), coreHitVel_.end(), 0.0);
}

void LiveState::clearAudio() {
    const std::lock_guard lock(mutex_);
    silenceAnalysis();
}

void LiveState::setAnalysisEnabled(bool enabled) {
    const std::lock_guard lock(mutex_);
    analysisEnabled_ = enabled;
    if (!enabled) silenceAnalysis();
}

bool LiveState::isAnalysisEnabled() const {
    const std::lock_guard lock(mutex_);
    return analysisEnabled_;
}

void LiveState::storeAnalysis(std::span<const float, LiveSnapshot::kBandCount> bands,
                              std::span<const float, LiveSnapshot::kWavePoints> wave, float level, float normLevel) {
    const std::lock_guard lock(mutex_);
    // Checked under the lock even if the caller asked before: analysis may have been disabled
    // since, and a late store would bring back the silenced figures.
    if (!analysisEnabled_) return;
    std::copy(bands.begin(), bands.end(), rawBands_.begin());
    std::copy(wave.begin(), wave.end(), wave_.begin());
    level_ = level;
    normLevel_ = normLevel;
}

LiveSnapshot LiveState::readFrame(double now) {
    FrameLock frame = lockForFrame();
    frame.applyDueEvents(now);
    return frame.makeSnapshot(now);
}

void LiveState::silenceAnalysis() {
    rawBands_.fill(0);
    wave_.fill(0);
    level_ = 0;
    normLevel_ = 0;
}

// Applies due events in push order and keeps the rest in place, without reallocating.
void LiveState::applyDueEvents(double now) {
    auto kept = events_.begin();
    for (auto& event : events_) {
        if (event.time > now) {
            // `kept` is the next slot to fill: with times 1, 5, 2 and now 3, the 5 moves to the
            // front and the rest is erased. Until something has been applied both are the same
            // slot, and an event must not be moved onto itself.
            if (&*kept != &event) *kept = std::move(event);
            ++kept;
            continue;
        }
        std::visit([&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, VisualEvent::Step>) apply(kind);
            else apply(kind, event.time);
        }, event.kind);
    }
    events_.erase(kept, events_.end());
}

// A step clears its own grid column, so the coming bar overwrites the last one step by step.
// An index outside the bar still moves the other figures but leaves the grid alone.
void LiveState::apply(const VisualEvent::Step& step) {
    step_ = step.index;
    bar_ = step.bar;
    bpm_ = step.bpm;
    target_ = step.metrics;
    chord_ = step.chord;
    idle_ = step.idle;
    if (!isGridStep(step.index)) return;
    for (auto& row : grid_) row[static_cast<std::size_t>(step.index)] = 0;
}

void LiveState::apply(const VisualEvent::Hit& hit, double time) {
    // Bounds the value before it is used as an array index.
    const auto raw = instrumentFromRaw(rawValue(hit.instrument));
    if (!raw) return;
    const auto r = static_cast<std::size_t>(rawValue(*raw));
    // The event's own time, not the frame's, so a hit drawn late has already decayed by the right
    // amount.
    hitTime_[r] = time;
    hitVel_[r] = hit.velocity;
    if (r < LiveSnapshot::kGridRows && isGridStep(hit.step)) {
        float& cell = grid_[r][static_cast<std::size_t>(hit.step)];
        // Several hits on one step keep the strongest velocity; the cell is zeroed when its step
        // comes round again.
        cell = std::max(cell, hit.velocity);
    }
}

void LiveState::apply(const VisualEvent::Core& core, double time) {
    if (core.core < 0 || core.core > kMaxCoreIndex) return;
    const auto i = static_cast<std::size_t>(core.core);
    if (i >= coreHitTime_.size()) {
        // Both arrays grow together, and cores skipped over start with strength 0.
        coreHitTime_.resize(i + 1, kNeverHit);
        coreHitVel_.resize(i + 1, 0.0);
    }
    coreHitTime_[i] = time;
    coreHitVel_[i] = core.strength;
}

LiveSnapshot LiveState::makeSnapshot(double now) {
    const double gap = now - lastSnapshot_;
    const double dt = gap > 0 ? std::min(gap, kMaxFrameGap) : 0.0;  // also 0 when undefined
    // A frame time that is not a number must not poison every later frame's gap.
    if (std::isfinite(now)) lastSnapshot_ = now;

    // The exponential makes the easing independent of the frame rate: two frames of 0.05 s cover
    // as much as one of 0.1 s, about 75% of the distance.
    easeMetrics(1 - std::exp(-kEaseRate * dt));
    fallOff(dt);
    // Runs after the easing, because the histories sample the shown CPU and memory figures.
    pushHistories(now);
    return copyOut(now);
}

void LiveState::easeMetrics(double k) {
    shown_.cpu = ease(shown_.cpu, target_.cpu, k);
    shown_.ramUsed = ease(shown_.ramUsed, target_.ramUsed, k);
    shown_.memActivity = ease(shown_.memActivity, target_.memActivity, k);
    // A new core count (the first step, or a changed machine) is taken over at once.
    if (shown_.cores.size() != target_.cores.size()) shown_.cores = target_.cores;
    for (std::size_t i = 0; i < shown_.cores.size(); ++i) shown_.cores[i] = ease(shown_.cores[i], target_.cores[i], k);

    shown_.ramUsedGB = target_.ramUsedGB;
    shown_.ramTotalGB = target_.ramTotalGB;
    shown_.ramWiredGB = target_.ramWiredGB;
    shown_.ramCompressedGB = target_.ramCompressedGB;
    shown_.swapUsedGB = target_.swapUsedGB;
    shown_.pressure = target_.pressure;
}

// Peaks jump up at once and sink at a fixed rate.
void LiveState::fallOff(double dt) {
    const auto bandFall = static_cast<float>(kBandFallPerSecond * dt);
    // A band at 1 whose raw value drops to 0 takes about 0.45 s to sink, and never goes below the
    // raw value.
    for (std::size_t i = 0; i < shownBands_.size(); ++i) shownBands_[i] = std::max(rawBands_[i], shownBands_[i] - bandFall);
    shownLevel_ = std::max(level_, shownLevel_ - static_cast<float>(kLevelFallPerSecond * dt));
}

void LiveState::pushHistories(double now) {
    // At most one entry is added per frame, so a long gap is not filled in afterwards.
    if (now - lastLevelPush_ >= kLevelHistoryInterval) {
        lastLevelPush_ = now;
        pushHistory(levelHist_, std::min(normLevel_, 1.0f));
    }
    if (now - lastMetricPush_ >= kMetricHistoryInterval) {
        lastMetricPush_ = now;
        pushHistory(cpuHist_, static_cast<float>(shown_.cpu));
        pushHistory(ramHist_, static_cast<float>(shown_.ramUsed));
    }
}

LiveSnapshot LiveState::copyOut(double now) const {
    LiveSnapshot snap;
    snap.metrics = shown_;
    snap.bpm = bpm_;
    snap.step = step_;
    snap.bar = bar_;
    snap.chord = chord_;
    snap.idle = idle_;
    snap.grid = grid_;
    for (std::size_t r = 0; r < snap.flash.size(); ++r) {
        const double age = now - hitTime_[r];
        snap.flash[r] = age > 0 ? hitVel_[r] * std::exp(-age / kInstruments[r].flashSeconds) : hitVel_[r];  // not yet due: full
    }
    // Sized by the shown cores, so hits on cores beyond them are left out and cores without a hit
    // stay at 0.
    snap.coreFlash.assign(shown_.cores.size(), 0.0);
    for (std::size_t i = 0; i < snap.coreFlash.size() && i < coreHitTime_.size(); ++i) {
        const double age = now - coreHitTime_[i];
        snap.coreFlash[i] = age >= 0 ? coreHitVel_[i] * std::exp(-kCoreFlashDecay * age) : coreHitVel_[i];
    }
    snap.bands = shownBands_;
    snap.wave = wave_;
    snap.level = shownLevel_;
    // Memory counts from 30% used and reaches 1 at 95%: with cpu 0.5 and ramUsed 0.625 the term is
    // 0.5 and the load 0.35 + 0.15 = 0.5.
    const double memoryTerm = std::max((shown_.ramUsed - 0.3) / 0.65, 0.0);
    snap.load = std::min(0.7 * shown_.cpu + 0.3 * memoryTerm, 1.0);
    snap.cpuHistory = cpuHist_;
    snap.ramHistory = ramHist_;
    snap.levelHistory = levelHist_;
    return snap;
}

}  // namespace corvatune
