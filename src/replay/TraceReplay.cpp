/*
 * Plays a trace through a real conductor and synth engine on a virtual timeline, handing audio,
 * hits and score to the caller's sinks. The trace source feeds the conductor its figures and,
 * through the step hook, applies settings changes to it. Blocks are then rendered until the trace
 * has ended and the sound has died away. The rig owns all the parts, and their lifetimes depend on
 * the order of its members and on its destructor.
 */
#include "replay/TraceReplay.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/SynthEngine.h"
#include "music/Conductor.h"
#include "music/LiveState.h"
#include "platform/VirtualTimeline.h"
#include "platform/audio/OfflineAudioBackend.h"
#include "replay/ReplayMetricsSource.h"
#include "sensing/CoreRoles.h"

namespace corvatune {
namespace {

constexpr std::uint32_t kBlockFrames = 512;
/// The output counts as decayed after this long below kQuietLevel (−100 dBFS)…
constexpr double kQuietSeconds = 0.5;
// As an amplitude, 20 · log10(1e-5) = −100 dB.
constexpr float kQuietLevel = 1e-5f;
/// …or, at the latest, this long after the last buffer ended (delay feedback cannot ring longer).
constexpr double kLongestTail = 20.0;

void applySettings(Conductor& conductor, const MusicSettings& settings) {
    conductor.setKey(settings.rootPC, settings.scale);
    conductor.setSensitivity(settings.sensitivity);
    conductor.setManualBPM(settings.manualBPM);
    conductor.setIdleFade(settings.idleFade);
    conductor.setMuted(settings.muted);
}

// The running copy is updated first because setKey takes root and scale together. If only the
// scale changes while the root is 5, the conductor gets 5 with the new scale. Setters of untouched
// settings are not called.
void applyChange(Conductor& conductor, MusicSettings& current, const SettingsChange& change) {
    change.applyTo(current);
    if (change.rootPC || change.scale) conductor.setKey(current.rootPC, current.scale);
    if (change.sensitivity) conductor.setSensitivity(current.sensitivity);
    if (change.manualBPM) conductor.setManualBPM(current.manualBPM);
    if (change.idleFade) conductor.setIdleFade(current.idleFade);
    if (change.muted) conductor.setMuted(current.muted);
}

/// Lends the rig's source to the conductor, which wants to own one; the rig outlives it.
class BorrowedSource final : public MetricsSource {
public:
    explicit BorrowedSource(MetricsSource& source) : source_(source) {}
    void sampleCPU(SystemMetrics& metrics) override { source_.sampleCPU(metrics); }
    void sampleMemory(SystemMetrics& metrics) override { source_.sampleMemory(metrics); }

private:
    MetricsSource& source_;
};

/// Hands the score to the replay's sinks up to the trace's last step: what the conductor plays
/// after it is dropped, as the replay's synth drops it.
class ReplayScore final : public ScoreListener {
public:
    // Keeps references, so the source and the sinks must outlive the score.
    ReplayScore(const ReplayMetricsSource& steps, const ReplaySinks& sinks) : steps_(steps), sinks_(sinks) {}
    void stepBegins(const ScoreStep& step) override {
        if (!steps_.pastEnd() && sinks_.score != nullptr) sinks_.score->stepBegins(step);
    }
    void hit(const ScoreHit& hit) override {
        if (steps_.pastEnd()) return;
        // Times are reported relative to the first step: a hit at kReplayFirstStepTime gets time
        // 0.
        if (sinks_.hits) sinks_.hits(ReplayHit{steps_.currentStep(), hit.time - kReplayFirstStepTime, hit.voice, hit.velocity,
                                                hit.sound.text()});
        if (sinks_.score != nullptr) sinks_.score->hit(hit);
    }

private:
    const ReplayMetricsSource& steps_;
    const ReplaySinks& sinks_;
};

// An empty block gives 0 and so counts as silent. A NaN sample is passed over, since std::max
// keeps its first argument when the comparison is false.
float blockPeak(const std::vector<std::vector<float>>& channels) {
    float peak = 0;
    for (const auto& channel : channels) {
        for (const float sample : channel) peak = std::max(peak, std::fabs(sample));
    }
    return peak;
}

/// Everything a replay runs on, built in dependency order and torn down in reverse.
class ReplayRig {
public:
    ReplayRig(const TraceHeader& header, TraceReader& reader, const ReplaySinks& sinks)
        : source_(std::make_unique<ReplayMetricsSource>(reader, header.settings)), kinds_(header.kinds) {
        auto backend = std::make_unique<OfflineAudioBackend>(
            timeline_, OfflineAudioBackend::Options{.blockFrames = kBlockFrames, .captureOutput = true});
        // Taken before the backend moves into the engine, which owns it from then on; the pointer
        // is good only as long as engine_ holds it.
        output_ = backend.get();
        engine_ = std::make_unique<SynthEngine>(PcmFormat{kReplaySampleRate, 1}, PcmFormat{kReplaySampleRate, 2},
                                                std::move(backend), timeline_.makeQueue("replay.ducker"));
        synth_ = std::make_unique<ReplaySynth>(*engine_, *source_);
        score_ = std::make_unique<ReplayScore>(*source_, sinks);
        sinks_ = &sinks;
    }

    // Drops the conductor and then runs the work that is already due while the synth, score and
    // live state still exist. Members are destroyed only after this body, too late for tasks that
    // refer to them.
    ~ReplayRig() {
        conductor_.reset();
        timeline_.runDue();
    }

    ReplayResult run() {
        ReplayResult result;
        if (!source_->prime()) {
            result.error = source_->error();
            return result;
        }
        buildConductor();
        // The initial settings go in before playback starts and before the change callback is
        // installed, so settings_ already matches the conductor when the first change is merged
        // into it.
        settings_ = source_->initialSettings();
        applySettings(*conductor_, settings_);
        source_->setApplyChange([this](const SettingsChange& change) { applyChange(*conductor_, settings_, change); });
        conductor_->start();
        conductor_->setPlaying(true, 1);
        // Runs the work queued by start and setPlaying, so that the check below sees its outcome.
        timeline_.runDue();
        if (!output_->isRunning()) {
            result.error = "the offline engine did not start";
            return result;
        }
        if (!renderToEnd(result)) return result;
        // Set before the errors are looked at, so a replay that fails on a bad line still reports
        // the steps it served.
        result.steps = source_->stepsServed();
        if (!source_->error().empty()) {
            result.error = source_->error();
        } else if (source_->outOfStep()) {
            result.error = "a settings change could not be applied before its step";
        } else {
            result.ok = true;
        }
        return result;
    }

private:
    // Several parts are references or raw pointers into the rig, among them the synth, the score
    // and the source in the step hook. They hold because the destructor releases the conductor
    // before any of these.
    void buildConductor() {
        ReplayMetricsSource* source = source_.get();
        conductor_ = Conductor::make(Conductor::Parts{
            .engine = *synth_,
            .live = live_,
            .queue = timeline_.makeQueue("replay.conductor"),
            .postReport = [](std::function<void()>) {},
            .background = *background_,
            .monitor = std::make_unique<BorrowedSource>(*source_),
            .roles = CoreRoles(CoreTopology{kinds_}),
            .rolesForCount = [](std::size_t count) {
                return CoreRoles(CoreTopology::allPerformance(static_cast<int>(count)));
            },
            .beforeStep = [source](const MusicSettings& settings) { source->stepStarting(settings); },
            .score = score_.get(),
        });
    }

    // Ends when the trace is over, soundEnd has passed and the output has been quiet for
    // kQuietSeconds. Quiet time before soundEnd counts: quiet since 10.0 with a sound end of 10.4
    // stops at the first block ending at 10.5 or later. If it never goes quiet, a sound end of 30
    // stops it by about 50.
    bool renderToEnd(ReplayResult& result) {
        double quietSince = 0;
        bool quiet = false;
        while (true) {
            output_->render(kBlockFrames);
            const auto& block = output_->captured();
            const float* channels[2] = {block[0].data(), block[1].data()};
            // Unlike hits and score, this sink is called without a test, so it must be set. A
            // false return ends the replay.
            if (!sinks_->audio(channels, block[0].size())) {
                result.error = "the output could not be written";
                return false;
            }
            result.frames += static_cast<std::int64_t>(block[0].size());
            const double now = timeline_.now();
            const bool silent = blockPeak(block) < kQuietLevel;
            // Clear only after the sink and blockPeak are done, since both read the captured block
            // in place.
            output_->clearCapture();
            // One loud block restarts the wait; a run of silent blocks keeps the time of its
            // first.
            if (!silent) quiet = false;
            if (silent && !quiet) {
                quiet = true;
                quietSince = now;
            }
            if (!source_->pastEnd() || now < synth_->soundEnd()) continue;
            if (quiet && now - quietSince >= kQuietSeconds) return true;
            if (now >= synth_->soundEnd() + kLongestTail) return true;
        }
    }

    VirtualTimeline timeline_{0.0};
    std::unique_ptr<ReplayMetricsSource> source_;
    std::vector<CoreTopology::Kind> kinds_;
    OfflineAudioBackend* output_ = nullptr;
    std::unique_ptr<SynthEngine> engine_;
    std::unique_ptr<ReplaySynth> synth_;
    std::unique_ptr<ReplayScore> score_;
    LiveState live_{timeline_.clock()};
    std::unique_ptr<DispatchQueue> background_ = timeline_.makeQueue("replay.background");
    MusicSettings settings_;
    const ReplaySinks* sinks_ = nullptr;
    // Declared last because it refers to members above.
    std::shared_ptr<Conductor> conductor_;
};

}  // namespace

// The header has already been read from the reader, which must stand at the first record. Reader
// and sinks are used by reference until this returns.
ReplayResult replayTrace(const TraceHeader& header, TraceReader& reader, const ReplaySinks& sinks) {
    ReplayRig rig(header, reader, sinks);
    return rig.run();
}

}  // namespace corvatune
