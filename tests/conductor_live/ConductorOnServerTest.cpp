// The sequencer and the real engine together, playing the kick alone into a private PulseAudio
// null sink, natively and through PortAudio: recorded from the sink's monitor, the kicks must sit
// on the tempo grid, from the start and after a pause; and a pause must let the sink sleep.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include <unistd.h>

#include "audio/SynthEngine.h"
#include "conductor/ConductorRig.h"
#include "music/Conductor.h"
#include "music/LiveState.h"
#include "platform/HostClock.h"
#include "platform/ThreadedQueue.h"
#include "support/LineFit.h"
#include "support/OutputPaths.h"
#include "support/Onsets.h"
#include "support/PulseAudioServer.h"
#include "support/TimingIsMeaningful.h"
#include "support/TimingReportLog.h"

using namespace corvatune;
using namespace corvatune::testing;

// ALSA's pulse plugin keeps a few allocations for the life of the process.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libasound.so\nleak:libpulse\n"; }

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr double kBPM = 78.0;
constexpr double kStepFrames = 60.0 / kBPM / 4.0 * 44100.0;

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

/// Seconds until `reached` holds, polled every 20 ms, or nothing within `timeout`.
template <typename Predicate>
std::optional<double> secondsUntil(Predicate reached, double timeout) {
    const auto start = SteadyClock::now();
    while (SteadyClock::now() - start < std::chrono::duration<double>(timeout)) {
        if (reached()) return std::chrono::duration<double>(SteadyClock::now() - start).count();
        sleepFor(0.02);
    }
    return std::nullopt;
}

/// The main kicks (steps 0 and 10 of a bar, all at velocity 0.55; a quieter kick crosses the
/// onset threshold later in its attack) among `found`, whose first is step 0 of a bar, against
/// the step grid fitted through them: the sink runs on its own clock, a few hundred ppm off the
/// host clock the hits are timed on, so the step length is fitted, and must be the tempo's.
struct KickGrid {
    std::size_t mainKicks = 0;
    double fittedStep = 0;
    double worst = 0;  ///< the largest distance of a main kick from the grid, in samples
};

KickGrid fitKickGrid(const std::vector<std::int64_t>& found) {
    std::vector<double> steps;
    std::vector<double> frames;
    for (std::int64_t frame : found) {
        const double step = std::round(double(frame - found.front()) / kStepFrames);
        const int inBar = static_cast<int>(step) % 16;
        if (inBar != 0 && inBar != 10) continue;
        steps.push_back(step);
        frames.push_back(double(frame));
    }
    KickGrid grid;
    grid.mainKicks = steps.size();
    if (steps.size() < 2) return grid;
    const LineFit line = LineFit::through(steps, frames);
    grid.fittedStep = line.slope;
    for (std::size_t i = 0; i < steps.size(); ++i) grid.worst = std::max(grid.worst, std::fabs(frames[i] - line.at(steps[i])));
    return grid;
}

/// The conductor on the real engine, on a private server, playing the kick alone at a tempo that
/// never glides; the machine is quiet, so the kicks fall on the main beats.
class ConductorOnASoundServer : public ::testing::TestWithParam<OutputPath> {
protected:
    void SetUp() override {
        std::string why;
        if (!server_.start(&why)) GTEST_SKIP() << "no private PulseAudio server for this test: " << why;
        server_.exportAddress();
        quietMachine_.cores.assign(4, 0.0);
        auto logged = std::make_unique<TimingReportLog>(GetParam().make());
        timing_ = logged.get();
        engine_ = std::make_unique<SynthEngine>(
            PcmFormat::standard(1), PcmFormat::standard(2), std::move(logged),
            std::make_unique<ThreadedQueue>("test.ducker", QualityOfService::userInteractive));
        conductor_ = Conductor::make(Conductor::Parts{
            .engine = *engine_,
            .live = live_,
            .queue = std::make_unique<ThreadedQueue>("test.conductor", QualityOfService::userInteractive),
            .postReport = [this](std::function<void()> job) { reports_.async(std::move(job)); },
            .background = ThreadedQueue::background(),
            .monitor = std::make_unique<ScriptedMetrics>(&quietMachine_, &noScript_),
            .roles = CoreRoles(CoreTopology::allPerformance(4)),
            .rolesForCount = [](std::size_t n) { return CoreRoles(CoreTopology::allPerformance(int(n))); },
        });
        conductor_->setOnTransport([this](bool isPlaying, std::int64_t, std::optional<std::string> message) {
            playing_ = isPlaying;
            if (message) error_ = *message;
        });
        conductor_->setMuted({Instrument::bass, Instrument::snare, Instrument::hat, Instrument::keys, Instrument::pad});
        conductor_->setManualBPM(kBPM);
        conductor_->setIdleFade(false);  // the quiet machine would otherwise fade to a whisper
        conductor_->start();
    }

    void TearDown() override {
        if (conductor_) conductor_->shutDown();
    }

    /// Play waits for the conductor's report, which comes once the engine has started: the
    /// engine's control calls are the conductor's alone, and the test then reads the process's
    /// environment (to run pactl) only after the output's first start has set what it sets there.
    void play(bool on) {
        conductor_->setPlaying(on, ++command_);
        if (on) {
            ASSERT_TRUE(secondsUntil([this] { return playing_.load(); }, 5.0)) << error_;
        }
    }

    /// Whether this process's stream plays, as the server sees it (the keep-alive is another's).
    bool aStreamPlays() const { return server_.streamPlays(getpid()); }

    /// Waits until the engine has paused its output after the music stopped.
    bool waitUntilTheEnginePauses() const {
        return secondsUntil([this] { return !aStreamPlays(); }, 5.0).has_value();
    }

    /// How far a kick may sit from the step grid, in samples, for the blocks asked for since host
    /// time `fromSeconds`. The sink's clock wanders a little about its mean rate (a few samples
    /// per quarter second), so a millisecond; a hit late by a block or early by the look-ahead
    /// would be hundreds of samples off. Natively the program times its hits from the stream's
    /// own timing. Through PortAudio it has only what ALSA's pulse plug-in reports: those reports
    /// jump to a fresh estimate every second and a half, each off by tens of samples on a quiet
    /// machine and by a hundred or more on a loaded one, and no fit of them can place a kick
    /// better than they were. On that path the program answers for what it adds to them: the
    /// millisecond, plus however far the reports of this very run wandered from an even line.
    double allowedGridError(double fromSeconds) const {
        constexpr double kMillisecond = 44.0;
        if (GetParam().name == "SoundServer") return kMillisecond;
        return kMillisecond + timing_->wanderSince(fromSeconds);
    }

    PulseAudioServer server_;
    SystemMetrics quietMachine_;
    ScriptedMetrics::Script noScript_;
    LiveState live_;
    ThreadedQueue reports_{"test.reports", QualityOfService::userInitiated};
    TimingReportLog* timing_ = nullptr;  // owned by the engine
    std::unique_ptr<SynthEngine> engine_;
    std::shared_ptr<Conductor> conductor_;
    std::int64_t command_ = 0;
    std::atomic<bool> playing_{false};
    std::string error_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Paths, ConductorOnASoundServer, ::testing::ValuesIn(kOutputPaths), outputPathName);

TEST_P(ConductorOnASoundServer, KicksLandOnTheTempoGrid) {
    server_.startKeepAlive();
    auto recorder = server_.record();
    ASSERT_TRUE(recorder->waitUntilRecording());
    const double started = HostClock::nowSeconds();
    play(true);
    sleepFor(10.0);
    conductor_->shutDown();
    const PulseAudioServer::Recording recording = recorder->stop();
    ASSERT_TRUE(playing_.load()) << error_;

    float peak = 0;
    for (float s : recording.left) peak = std::max(peak, std::fabs(s));
    ASSERT_GT(peak, 0.1f) << "the recording is silent";

    const std::vector<std::int64_t> found = onsets(recording.left, 0.05f);
    ASSERT_GE(found.size(), 6u) << "three bars hold at least six kicks; onsets at" << listed(found) << " of "
                                << recording.left.size() << " frames";
    if (!kTimingIsMeaningful) return;
    const KickGrid grid = fitKickGrid(found);
    ASSERT_GE(grid.mainKicks, 5u) << "onsets at" << listed(found);
    EXPECT_NEAR(grid.fittedStep / kStepFrames, 1.0, 1e-3) << "fitted step of " << grid.fittedStep << " frames";
    const double allowed = allowedGridError(started);
    EXPECT_LE(grid.worst, allowed) << "largest distance from the step grid, in samples; onsets at" << listed(found);
    RecordProperty("worstGridErrorSamples", static_cast<int>(std::lround(grid.worst)));
    RecordProperty("allowedGridErrorSamples", static_cast<int>(std::lround(allowed)));
}

TEST_P(ConductorOnASoundServer, AfterAPauseThatLetTheOutputSleepTheKicksResumeOnTheGridWithoutAClick) {
    server_.startKeepAlive();
    auto recorder = server_.record();
    ASSERT_TRUE(recorder->waitUntilRecording());
    play(true);
    sleepFor(2.0);
    play(false);
    ASSERT_TRUE(waitUntilTheEnginePauses()) << "the output still runs five seconds after the music stopped";
    sleepFor(1.0);
    const double playedAgain = HostClock::nowSeconds();
    play(true);
    sleepFor(8.0);
    conductor_->shutDown();
    const PulseAudioServer::Recording recording = recorder->stop();
    ASSERT_TRUE(playing_.load()) << error_;

    // The pause is the longest gap between kicks; the kicks after it are a fresh start on bar 0.
    const std::vector<std::int64_t> found = onsets(recording.left, 0.05f);
    ASSERT_GE(found.size(), 2u) << "onsets at" << listed(found);
    std::size_t resumed = 1;
    for (std::size_t i = 1; i < found.size(); ++i) {
        if (found[i] - found[i - 1] > found[resumed] - found[resumed - 1]) resumed = i;
    }
    const std::vector<std::int64_t> after(found.begin() + static_cast<std::ptrdiff_t>(resumed), found.end());
    ASSERT_GE(after.size(), 5u) << "onsets at" << listed(found);

    // Between the dying kick before the pause and the first kick after it, nothing to hear: the
    // stream neither stopped nor started with a click.
    const auto quietFrom = static_cast<std::size_t>(found[resumed - 1] + 44100);
    const auto quietTo = static_cast<std::size_t>(after.front() - 100);
    ASSERT_LT(quietFrom, quietTo);
    float gap = 0;
    for (std::size_t i = quietFrom; i < quietTo; ++i) gap = std::max({gap, std::fabs(recording.left[i]), std::fabs(recording.right[i])});
    EXPECT_LT(gap, 1e-3f) << "a sound in the pause, frames " << quietFrom << " to " << quietTo;

    if (!kTimingIsMeaningful) return;
    const KickGrid grid = fitKickGrid(after);
    ASSERT_GE(grid.mainKicks, 4u) << "onsets after the pause at" << listed(after);
    EXPECT_NEAR(grid.fittedStep / kStepFrames, 1.0, 1e-3) << "fitted step of " << grid.fittedStep << " frames";
    const double allowed = allowedGridError(playedAgain);
    EXPECT_LE(grid.worst, allowed) << "largest distance from the step grid after the pause, in samples; onsets at"
                                   << listed(after);
    RecordProperty("worstGridErrorSamples", static_cast<int>(std::lround(grid.worst)));
    RecordProperty("allowedGridErrorSamples", static_cast<int>(std::lround(allowed)));
}

TEST_P(ConductorOnASoundServer, PausingLetsTheSinkSuspendAndPlayWakesIt) {
    // Nothing else plays (no keep-alive, no recording): the server suspends a sink idle for 1 s.
    ASSERT_FALSE(server_.pactl({"load-module", "module-suspend-on-idle", "timeout=1"}).empty());
    play(true);
    ASSERT_TRUE(secondsUntil([this] { return server_.sinkState() == "RUNNING"; }, 5.0)) << server_.sinkState();
    sleepFor(2.0);
    ASSERT_TRUE(playing_.load()) << error_;

    play(false);
    const auto suspendedAfter = secondsUntil([this] { return server_.sinkState() == "SUSPENDED"; }, 10.0);
    ASSERT_TRUE(suspendedAfter) << "the sink stays " << server_.sinkState();
    if (kTimingIsMeaningful) {
        EXPECT_LE(*suspendedAfter, 3.0);
    }
    // The native stream is kept, corked, on its output; through PortAudio the stream is closed.
    if (GetParam().name == "SoundServer") {
        EXPECT_NE(server_.pactl({"list", "sink-inputs"}).find("Corked: yes"), std::string::npos);
    }
    sleepFor(1.0);

    const auto pressed = SteadyClock::now();
    play(true);
    const double starting = std::chrono::duration<double>(SteadyClock::now() - pressed).count();
    auto runningAfter = secondsUntil([this] { return server_.sinkState() == "RUNNING"; }, 5.0);
    ASSERT_TRUE(runningAfter) << "the sink stays " << server_.sinkState();
    *runningAfter += starting;  // from the press of play, not from the engine's report
    if (kTimingIsMeaningful) {
        EXPECT_LE(*runningAfter, 1.0);
    }
    EXPECT_TRUE(secondsUntil([this] { return aStreamPlays(); }, 3.0)) << error_;
    RecordProperty("suspendedAfterMs", static_cast<int>(*suspendedAfter * 1000));
    RecordProperty("runningAfterMs", static_cast<int>(*runningAfter * 1000));
}
