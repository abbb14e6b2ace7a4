// Construction, the timer and the common part of every step.

#include "music/Conductor.h"

#include <algorithm>
#include <cmath>

#include "audio/SoundLibrary.h"
#include "audio/SynthControl.h"
#include "music/LiveState.h"
#include "music/Music.h"
#include "music/StepFigures.h"
#include "platform/HostClock.h"
#include "sensing/MetricsSource.h"

namespace corvatune {

std::int64_t Conductor::soundBytes() const { return library_->heldBytes(); }

// The wiring is done here and not in the constructor, because `weak_from_this()` is empty until a
// shared_ptr owns the object, and `enqueue()` would then drop its jobs. The engine's callbacks
// hold the conductor weakly, so they do not keep it alive, and they only enqueue: their work runs
// on the queue.
std::shared_ptr<Conductor> Conductor::make(Parts parts) {
    std::shared_ptr<Conductor> conductor(new Conductor(std::move(parts)));
    conductor->enqueue([](Conductor& self) { self.prewarm(); });
    conductor->engine_.setOnConfigurationChange([weak = std::weak_ptr<Conductor>(conductor)] {
        if (auto self = weak.lock()) self->configurationChangedAsync();
    });
    conductor->engine_.setOnNotice([weak = std::weak_ptr<Conductor>(conductor)](const std::string& message) {
        if (auto self = weak.lock()) self->enqueue([message](Conductor& conductor) { conductor.notify(message); });
    });
    return conductor;
}

// `detectedRoles_` must copy `parts.roles` before `roles_` moves from it. That rests on the order
// in which the fields are declared in the class, not on the order of this list.
Conductor::Conductor(Parts parts)
    : engine_(parts.engine),
      live_(parts.live),
      queue_(std::move(parts.queue)),
      postReport_(std::move(parts.postReport)),
      background_(parts.background),
      library_(std::make_unique<SoundLibrary>(parts.background)),
      monitor_(std::move(parts.monitor)),
      rolesForCount_(std::move(parts.rolesForCount)),
      beforeStep_(std::move(parts.beforeStep)),
      score_(parts.score),
      detectedRoles_(parts.roles),
      roles_(std::move(parts.roles)) {}

Conductor::~Conductor() {
    // The timer's handler holds the conductor weakly; cancelling here stops a tick in flight
    // from outliving the fields it reads.
    if (timer_) timer_->cancel();
}

// A job still waiting when the last owner lets go is dropped; one that has begun holds a strong
// pointer until it returns.
void Conductor::enqueue(std::function<void(Conductor&)> job) {
    queue_->async([weak = weak_from_this(), job = std::move(job)] {
        if (auto self = weak.lock()) job(*self);
    });
}

// A delayed job cannot be withdrawn, so callers whose job may be overtaken capture a generation
// number and compare it when the job runs.
void Conductor::enqueueAfter(double delay, std::function<void(Conductor&)> job) {
    queue_->asyncAfter(delay, [weak = weak_from_this(), job = std::move(job)] {
        if (auto self = weak.lock()) job(*self);
    });
}

double Conductor::now() const { return queue_->clock().now(); }

void Conductor::setOnTransport(TransportReport report) {
    enqueue([report = std::move(report)](Conductor& self) { self.onTransport_ = report; });
}

void Conductor::setOnNotice(std::function<void(const std::string&)> notice) {
    enqueue([notice = std::move(notice)](Conductor& self) { self.onNotice_ = notice; });
}

void Conductor::start() {
    enqueue([](Conductor& self) {
        if (self.timer_) return;
        self.timer_ = self.queue_->makeTimer([weak = self.weak_from_this()] {
            if (auto conductor = weak.lock()) conductor->tick();
        });
        // While nothing plays, `updateTimer()` returns early if `timerFast_` is already false.
        // Setting it to true first makes the call below write the slow schedule.
        self.timerFast_ = true;
        self.updateTimer();
        self.timer_->resume();
    });
}

// Call this after changing `playing_` or `engineLive_`. If the cadence stays the same, the timer
// is left alone. Playing without a live engine, as during recovery, uses the slow cadence.
void Conductor::updateTimer() {
    if (!timer_) return;
    bool fast = false;
    if (playing_) {
        fast = engineLive_;
        if (fast == timerFast_) return;
    } else if (!timerFast_) {
        return;
    }
    timerFast_ = fast;
    if (fast) {
        timer_->schedule(now(), 0.008, 0.001);
    } else {
        timer_->schedule(now(), 0.120, 0.020);
    }
}

void Conductor::tick() {
    const double t = now();
    if (playing_ && engineLive_) {
        // With `nextStepTime_` at 10.00 and `t` at 10.30, the next step moves to 10.32.
        // `stepCounter_` is untouched, so the music resumes at the step it had reached. A smaller
        // lag is caught up by the loop below.
        if (nextStepTime_ < t - 0.25) {  // skip a stall, never play late
            nextStepTime_ = t + 0.02;
            resyncs_.fetch_add(1, std::memory_order_relaxed);
        }
        // The step's length is known only after `processStep()` has set the tempo, so the time
        // advances by its result. At 120 BPM a step lasts 0.125 s, so the 0.14 s look-ahead can
        // take in two steps in one tick.
        while (nextStepTime_ < t + kLookahead) {
            const double stepTime = nextStepTime_;
            nextStepTime_ += processStep(stepTime);
            // Reads the clock again instead of using `t`, so the time spent preparing the step
            // counts too.
            if (stepTime < now()) lateSteps_.fetch_add(1, std::memory_order_relaxed);
        }
        updateIdleFader(t);
        return;
    }
    if (!playing_) pauseSilentEngine();
    // Paused, the figures only feed the visuals: while no window shows them, reading /proc ten
    // times a second would be most of what a paused program costs.
    if (t - lastIdlePoll_ > 0.1 && live_.isAnalysisEnabled()) {
        lastIdlePoll_ = t;
        SystemMetrics metrics;
        monitor_->sampleCPU(metrics);
        monitor_->sampleMemory(metrics);
        live_.setTarget(metrics);
    }
}

void Conductor::useMetricsSource(Source source) {
    // A job must be copyable; the source is not.
    auto held = std::make_shared<Source>(std::move(source));
    enqueue([held](Conductor& self) {
        std::shared_ptr<MetricsSource> old(std::move(self.monitor_));
        self.monitor_ = std::move(held->monitor);
        self.detectedRoles_ = std::move(held->roles);
        self.rolesForCount_ = std::move(held->rolesForCount);
        // The next step's figures decide the roles, as when the core count changes.
        self.roles_ = self.detectedRoles_;
        self.background_.async([old] {});
    });
}

void Conductor::updateRoles(const SystemMetrics& metrics) {
    const std::size_t count = metrics.cores.size();
    // A sample without core figures keeps the current roles. If 8 cores were detected and a sample
    // shows 6, `rolesForCount_(6)` supplies the roles; when 8 return, the detected ones are
    // restored.
    if (count == 0 || count == roles_.keyOfCore.size()) return;
    roles_ = detectedRoles_.keyOfCore.size() == count ? detectedRoles_ : rolesForCount_(count);
}

// Order matters: the hook runs before sampling, the roles are fitted to the sample before any core
// is looked up, and the counter advances only after step, bar and chord have been read from it.
StepFigures Conductor::measureStep(double t) {
    if (beforeStep_) beforeStep_(MusicSettings{rootPC_, scale_, sensitivity_, manualBPM_, idleFade_, muted_});
    StepFigures f;
    f.t = t;
    monitor_->sampleCPU(f.metrics);
    monitor_->sampleMemory(f.metrics);
    updateRoles(f.metrics);
    f.load = shapeLoad(f.metrics.cpu, sensitivity_);
    f.loads.reserve(f.metrics.cores.size());
    for (double core : f.metrics.cores) f.loads.push_back(shapeLoad(core, sensitivity_));
    f.ram = memoryDrive(f.metrics);
    f.activity = f.metrics.memActivity;
    f.bassDrive = roles_.bassCores.empty() ? f.load : CoreRoles::activity(f.loads, roles_.bassCores);
    for (int c : roles_.melodyCores) {
        // The raw figure is used here, not the shaped load, so the sensitivity setting does not
        // affect idle detection.
        if (c < static_cast<int>(f.metrics.cores.size())) f.busiestCore = std::max(f.busiestCore, f.metrics.cores[c]);
    }
    // Updated even with `idleFade_` off, so the detector's state is current when the setting is
    // turned on.
    idleDetector_.update(f.metrics.externalCPU, f.busiestCore, t);
    f.idle = idleFade_ && idleDetector_.isIdle;
    f.energy = 0.7 * f.load + 0.3 * f.ram;
    bpm_ = nextTempo(bpm_, f.energy, manualBPM_);
    // For a counter of 70 this gives step 6, bar 4 and chord 2: a chord lasts 32 steps, and the
    // four chords repeat every 128.
    f.step = static_cast<int>(stepCounter_ % 16);
    f.bar = stepCounter_ / 16;
    f.chordIndex = static_cast<int>((stepCounter_ / 32) % 4);
    ++stepCounter_;
    f.stepDur = 60 / bpm_ / 4;
    return f;
}

double Conductor::processStep(double t) {
    const StepFigures f = measureStep(t);
    pushStepEvent(t, f);
    if (score_ != nullptr) score_->stepBegins(ScoreStep{t, f.stepDur, f.step, rootPC_});
    if (f.step == 0) engine_.setGroove(f.stepDur);
    playVoices(f);
    return f.stepDur;
}

// The event is moved later by the output latency, so that the picture changes when the sound is
// heard and not when it is scheduled.
void Conductor::pushStepEvent(double t, const StepFigures& f) {
    live_.push(VisualEvent{t + visualLatency_, VisualEvent::Step{f.step, f.bar, bpm_, f.metrics,
                                                                 Music::chordName(rootPC_, f.chordIndex), f.idle}});
}

}  // namespace corvatune
