// Transport with numbered commands, recovery from audio failures, sleep and wake, the engine
// pauses (once the music has died away, and a minute after it stopped), cache warming, the idle
// fader, the setters and the shut-down fade.

#include <algorithm>
#include <cmath>
#include <thread>

#include "audio/SoundLibrary.h"
#include "audio/SynthControl.h"
#include "music/Conductor.h"
#include "music/LiveState.h"
#include "music/Music.h"

namespace corvatune {
namespace {

constexpr const char* kStartFailed = "Audio engine failed to start: ";
constexpr int kMaxRecoveryAttempts = 20;

}  // namespace

void Conductor::setPlaying(bool playing, std::int64_t command) {
    enqueue([playing, command](Conductor& self) {
        if (playing) {
            self.startPlaying(command);
        } else {
            self.stopPlaying(command);
        }
    });
}

// When already playing, this only confirms the new command number. If the engine does not start,
// `playing_` stays false and the report carries the error.
void Conductor::startPlaying(std::int64_t command) {
    lastCommand_ = command;
    if (playing_) {
        report(std::nullopt);
        return;
    }
    recoveryAttempts_ = 0;
    // Raising both generations voids an engine pause or a recovery still waiting from before.
    ++idleGeneration_;
    ++recoveryGeneration_;
    if (const std::string error = engine_.startEngine(); !error.empty()) {
        report(kStartFailed + error);
        return;
    }
    playing_ = true;
    stepCounter_ = 0;
    lastMelodyKey_.reset();
    idleDetector_ = IdleDetector();
    idleLevel_ = 1;
    // `updateIdleFader()` returns early while the level equals its target, so the engine's gain
    // has to be set here together with `idleLevel_`, or a gain lowered earlier would remain.
    engine_.setIdleGain(1);
    // Players that fail to start do not fail the command: it is reported as playing while recovery
    // keeps trying.
    if (!goLive()) scheduleRecovery(0.15);
    report(std::nullopt);
}

// The engine itself is left running so that the tails can ring out; `tick()` pauses it once it is
// silent, and the delayed job is the later fallback.
void Conductor::stopPlaying(std::int64_t command) {
    lastCommand_ = command;
    if (playing_) {
        playing_ = false;
        engineLive_ = false;
        ++recoveryGeneration_;
        engine_.stopPlayers();
        live_.reset();
        updateTimer();
        scheduleIdleEnginePause();
    }
    report(std::nullopt);
}

bool Conductor::goLive() {
    if (!engine_.startPlayers()) return false;
    const double latency = engine_.outputPresentationLatency();
    // NaN is tested first because `std::clamp` would let it through. A latency of 0.4 becomes
    // 0.25.
    visualLatency_ = std::isnan(latency) ? 0.0 : std::clamp(latency, 0.0, 0.25);
    // The first step waits for the later of two limits: with now at 20.00 and the last start at
    // 19.95, it begins at 20.20 and not at 20.08.
    nextStepTime_ = std::max(now() + 0.08, engine_.lastStart() + 0.25);
    engineLive_ = true;
    updateTimer();
    return true;
}

// State, command number and callback are copied now, on the queue, so the receiving thread reads
// none of the conductor's fields and a later command cannot alter this report.
void Conductor::report(std::optional<std::string> error) {
    postReport_([weak = weak_from_this(), playing = playing_, command = lastCommand_,
                        report = onTransport_, error = std::move(error)] {
        if (weak.expired() || !report) return;
        report(playing, command, error);
    });
}

void Conductor::notify(const std::string& message) {
    postReport_([weak = weak_from_this(), notice = onNotice_, message] {
        if (!weak.expired() && notice) notice(message);
    });
}

// Each call outdates the ones before it, so a burst of configuration changes leads to one
// recovery, timed from the last of them.
void Conductor::scheduleRecovery(double after) {
    const std::int64_t ticket = ++recoveryGeneration_;
    enqueueAfter(after, [ticket](Conductor& self) {
        if (self.recoveryGeneration_ == ticket) self.recover();
    });
}

void Conductor::recover() {
    if (!playing_ || engineLive_) return;
    const std::string error = engine_.startEngine();
    if (!error.empty()) {
        lastStartError_ = error;
    } else if (goLive()) {
        recoveryAttempts_ = 0;
        return;
    }
    // With a first try after 0.15 s and the rest 0.5 s apart, the twentieth failure comes after
    // about 9.65 s of waiting, plus the time the tries take.
    if (++recoveryAttempts_ >= kMaxRecoveryAttempts) {
        giveUpRecovery();
    } else {
        scheduleRecovery(0.5);
    }
}

void Conductor::giveUpRecovery() {
    recoveryAttempts_ = 0;
    // Cleared before `updateTimer()` and `report()`, which both read it.
    playing_ = false;
    engine_.stopPlayers();
    engine_.stopEngine();
    live_.reset();
    updateTimer();
    report(kStartFailed + (lastStartError_.empty() ? std::string("no audio output is available.") : lastStartError_));
    lastStartError_.clear();
}

void Conductor::configurationChangedAsync() {
    enqueue([](Conductor& self) { self.configurationChanged(); });
}

// The audio path went away under us: stop everything that depends on it.
void Conductor::goQuiet() {
    // `engineLive_` must be read before it is cleared. `playing_` is kept on purpose, as the
    // callers use it to decide whether to recover.
    if (engineLive_) live_.reset();
    engineLive_ = false;
    ++idleGeneration_;
    engine_.stopPlayers();
    engine_.stopEngine();
    updateTimer();
}

void Conductor::configurationChanged() {
    goQuiet();
    if (playing_) scheduleRecovery(0.15);
}

void Conductor::systemWillSleep() {
    enqueue([](Conductor& self) {
        self.goQuiet();
        if (self.playing_) {
            // The long delay is a fallback: `systemDidWake()` normally replaces this job with one
            // that runs 0.5 s after waking.
            self.scheduleRecovery(10);
        } else {
            ++self.recoveryGeneration_;
        }
    });
}

void Conductor::systemDidWake() {
    enqueue([](Conductor& self) {
        self.recoveryAttempts_ = 0;
        if (self.playing_) self.scheduleRecovery(0.5);
    });
}

void Conductor::scheduleIdleEnginePause() {
    const std::int64_t ticket = ++idleGeneration_;
    enqueueAfter(60, [ticket](Conductor& self) {
        // A restart or `goQuiet()` raises the generation, so an outdated job ends here.
        if (self.idleGeneration_ != ticket || self.playing_) return;
        if (self.engine_.isRunning()) {
            self.engine_.stopPlayers();
            self.engine_.pauseEngine();
        }
        self.live_.clearAudio();
    });
}

// Paused, the engine still renders the tails of the last sounds (the reverb, the delays); once
// they have died away, a stream that went on playing silence would keep the sound card awake.
// The silence must outlast what the stream and the server still hold, so that nothing audible
// is left behind when the output stops.
void Conductor::pauseSilentEngine() {
    constexpr double kSilenceBeforePause = 0.5;
    if (engine_.isRunning() && engine_.silentSeconds() >= kSilenceBeforePause) engine_.pauseEngine();
}

// Capturing plain `this` is enough because `sync` returns only after the job is done. The timer
// goes first, so no tick can schedule sounds during the fade.
void Conductor::shutDown() {
    queue_->sync([this] {
        playing_ = false;
        engineLive_ = false;
        if (timer_) {
            timer_->cancel();
            timer_.reset();
        }
        if (engine_.isRunning()) {
            const float volume = engine_.volume();
            // Six steps from 5/6 of the volume down to zero, 8 ms each, make a fade of about 48
            // ms.
            for (int n = 5; n >= 0; --n) {
                engine_.setVolume(volume * static_cast<float>(n) / 6.0f);
                std::this_thread::sleep_for(std::chrono::milliseconds(8));
            }
        }
        engine_.stopPlayers();
        engine_.stopEngine();
    });
}

// Runs once after construction and again after each key change, asking the library for the notes
// of the key before the steps need them.
void Conductor::prewarm() {
    for (const SoundInfo& sound : kSounds) {
        if (sound.prewarmed) library_->drum(sound.kind);
    }
    library_->preparePad(Music::chordNotes(rootPC_, 0), 7);
    for (int note : Music::melodyNotes(rootPC_, scale_)) library_->lead(note);
    for (int k = 0; k < 4; ++k) library_->bass(Music::bassNote(rootPC_, k), 0.5);
}

void Conductor::updateIdleFader(double t) {
    // The cap keeps a long gap between ticks, such as a pause, from making the level jump.
    const double dt = std::clamp(t - lastFaderTick_, 0.0, 0.05);
    lastFaderTick_ = t;
    const double target = idleFade_ && idleDetector_.isIdle ? 0.0 : 1.0;
    if (idleLevel_ == target) return;
    if (idleLevel_ > target) {
        // A full fade out takes 4 s, a full return 0.6 s.
        idleLevel_ = std::max(idleLevel_ - 0.25 * dt, target);
    } else {
        idleLevel_ = std::min(idleLevel_ + dt / 0.6, target);
    }
    // The smoothstep curve eases both ends, and the result is applied in decibels. Level 0.5 gives
    // -13 dB, a gain of about 0.22; level 0 gives -26 dB, about 0.05, so idle music is quiet but
    // not silent.
    const double s = idleLevel_ * idleLevel_ * (3 - 2 * idleLevel_);
    engine_.setIdleGain(static_cast<float>(std::pow(10.0, (1 - s) * -26 / 20)));
}

void Conductor::setManualBPM(std::optional<double> bpm) {
    enqueue([bpm](Conductor& self) { self.manualBPM_ = bpm; });
}

void Conductor::setSensitivity(double value) {
    enqueue([value](Conductor& self) { self.sensitivity_ = value; });
}

void Conductor::setMuted(std::set<Instrument> muted) {
    enqueue([muted = std::move(muted)](Conductor& self) { self.muted_ = muted; });
}

// Turning the fade off while idle sets the target back to 1, so the music returns over the usual
// 0.6 s instead of jumping.
void Conductor::setIdleFade(bool on) {
    enqueue([on](Conductor& self) { self.idleFade_ = on; });
}

// Root and scale change in one job, so no step can combine the new root with the old scale.
void Conductor::setKey(int root, Scale scale) {
    enqueue([root, scale](Conductor& self) {
        self.rootPC_ = root;
        self.scale_ = scale;
        self.prewarm();
    });
}

}  // namespace corvatune
