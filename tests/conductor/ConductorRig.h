#pragma once

// A conductor on virtual time with scripted figures and a recording synth engine, so a test can
// replay a script of machine figures and check exactly what was scheduled and shown.

#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/SynthControl.h"
#include "music/Conductor.h"
#include "music/LiveState.h"
#include "platform/HostClock.h"
#include "platform/VirtualTimeline.h"
#include "sensing/CoreTopology.h"
#include "sensing/MetricsSource.h"

namespace corvatune::testing {

struct ScheduledHit {
    Voice voice;
    float velocity;
    double time;         // host-clock seconds
    double scheduledAt;  // when the sequencer handed it over
    SharedPcmBuffer buffer;
};

/// Records what the sequencer asks of the engine; start failures can be scripted.
class RecordingSynth final : public SynthControl {
public:
    std::vector<ScheduledHit> hits;
    std::vector<std::pair<double, float>> ducks;
    std::vector<double> grooves;
    std::vector<float> idleGains;
    std::deque<std::string> startErrors;  ///< consumed by each startEngine; empty means success
    bool playersStart = true;
    bool running = false;
    int engineStarts = 0;
    int startCalls = 0;
    int playerStarts = 0;
    int playerStops = 0;
    int enginePauses = 0;
    double silence = 0.0;  ///< what `silentSeconds` says: 0, the tails never die, unless a test says so
    double latency = 0.01;
    double lastStartTime = -std::numeric_limits<double>::infinity();
    float masterVolume = 1.0f;
    std::vector<float> volumeWrites;
    std::function<void()> onConfigurationChange;
    std::function<void(const std::string&)> onNotice;
    std::string chosenOutput;
    const Clock* clock = nullptr;

    std::string startEngine() override {
        ++startCalls;
        if (running) return {};
        std::string error;
        if (!startErrors.empty()) {
            error = startErrors.front();
            startErrors.pop_front();
        }
        if (!error.empty()) return error;
        running = true;
        ++engineStarts;
        lastStartTime = clock->now();
        return {};
    }
    bool startPlayers() override {
        if (!running || !playersStart) return false;
        ++playerStarts;
        return true;
    }
    void stopPlayers() override { ++playerStops; }
    void stopEngine() override { running = false; }
    void pauseEngine() override {
        running = false;
        ++enginePauses;
    }
    bool isRunning() const override { return running; }
    double silentSeconds() const override { return silence; }
    double outputPresentationLatency() const override { return latency; }
    double lastStart() const override { return lastStartTime; }
    void schedule(Voice voice, const SharedPcmBuffer& buffer, float velocity, std::int64_t hostTimeNanos) override {
        hits.push_back({voice, velocity, HostClock::toSeconds(hostTimeNanos), clock->now(), buffer});
    }
    void setGroove(double stepDuration) override { grooves.push_back(stepDuration); }
    void setIdleGain(float gain) override { idleGains.push_back(gain); }
    void duck(double time, float depth) override { ducks.emplace_back(time, depth); }
    void setOnConfigurationChange(std::function<void()> callback) override { onConfigurationChange = std::move(callback); }
    void setOnNotice(std::function<void(const std::string&)> callback) override { onNotice = std::move(callback); }
    void chooseOutput(const std::string& name) override { chosenOutput = name; }
    float volume() const override { return masterVolume; }
    void setVolume(float volume) override {
        masterVolume = volume;
        volumeWrites.push_back(volume);
    }
};

/// Serves `*current` every sample, or, with a script, the script's figures for the n-th sample.
class ScriptedMetrics final : public MetricsSource {
public:
    using Script = std::function<SystemMetrics(int sample)>;
    ScriptedMetrics(const SystemMetrics* current, const Script* script) : current_(current), script_(script) {}
    void sampleCPU(SystemMetrics& m) override {
        const SystemMetrics now = *script_ ? (*script_)(samples) : *current_;
        ++samples;
        copyCpuFigures(now, m);
        pendingMemory_ = now;
    }
    void sampleMemory(SystemMetrics& m) override {
        copyMemoryFigures(pendingMemory_, m);
    }
    int samples = 0;

private:
    const SystemMetrics* current_;
    const Script* script_;
    SystemMetrics pendingMemory_;
};

struct Report {
    bool playing;
    std::int64_t command;
    std::optional<std::string> error;
};

/// One conductor on a virtual timeline starting at host time 1000 s.
class ConductorRig {
public:
    /// Pad renders go to `padQueue` when given (a real pool in benchmarks), else to a virtual queue.
    explicit ConductorRig(std::size_t performanceCores = 4, std::size_t efficiencyCores = 0,
                          DispatchQueue* padQueue = nullptr);
    ~ConductorRig();

    /// Lets virtual time run: timers tick, steps are scheduled, delayed jobs run.
    void run(double seconds) { timeline.advance(seconds); }
    void play(bool on) { conductor->setPlaying(on, ++command); }

    VirtualTimeline timeline{1000.0};
    RecordingSynth synth;
    LiveState live{timeline.clock()};
    SystemMetrics figures;  ///< what every step samples; change it between runs
    ScriptedMetrics::Script script;  ///< when set, replaces `figures`
    std::vector<Report> reports;
    std::int64_t command = 0;
    std::unique_ptr<DispatchQueue> reportQueue = timeline.makeQueue("reports");
    std::unique_ptr<DispatchQueue> background = timeline.makeQueue("background");
    std::shared_ptr<Conductor> conductor;
};

}  // namespace corvatune::testing
