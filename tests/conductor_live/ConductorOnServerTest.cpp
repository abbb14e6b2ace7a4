// The sequencer and the real engine together: ten seconds played into a private PulseAudio null
// sink, natively and through PortAudio, recorded from the sink's monitor.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "audio/SynthEngine.h"
#include "conductor/ConductorRig.h"
#include "music/Conductor.h"
#include "music/LiveState.h"
#include "platform/ThreadedQueue.h"
#include "support/OutputPaths.h"
#include "support/Onsets.h"
#include "support/PulseAudioServer.h"
#include "support/TimingIsMeaningful.h"

using namespace corvatune;
using namespace corvatune::testing;

// ALSA's pulse plugin keeps a few allocations for the life of the process.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libasound.so\nleak:libpulse\n"; }

namespace {

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }


class ConductorOnASoundServer : public ::testing::TestWithParam<OutputPath> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Paths, ConductorOnASoundServer, ::testing::ValuesIn(kOutputPaths), outputPathName);

TEST_P(ConductorOnASoundServer, KicksLandOnTheTempoGrid) {
    PulseAudioServer server;
    std::string why;
    if (!server.start(&why)) GTEST_SKIP() << "no private PulseAudio server for this test: " << why;
    server.exportAddress();
    server.startKeepAlive();

    SystemMetrics quietMachine;  // no load: kicks on the main beats, no melody
    quietMachine.cores.assign(4, 0.0);
    ScriptedMetrics::Script noScript;
    LiveState live;
    ThreadedQueue reports("test.reports", QualityOfService::userInitiated);
    auto engine = std::make_unique<SynthEngine>(
        PcmFormat::standard(1), PcmFormat::standard(2), GetParam().make(),
        std::make_unique<ThreadedQueue>("test.ducker", QualityOfService::userInteractive));
    auto conductor = Conductor::make(Conductor::Parts{
        .engine = *engine,
        .live = live,
        .queue = std::make_unique<ThreadedQueue>("test.conductor", QualityOfService::userInteractive),
        .postReport = [&reports](std::function<void()> job) { reports.async(std::move(job)); },
        .background = ThreadedQueue::background(),
        .monitor = std::make_unique<ScriptedMetrics>(&quietMachine, &noScript),
        .roles = CoreRoles(CoreTopology::allPerformance(4)),
        .rolesForCount = [](std::size_t n) { return CoreRoles(CoreTopology::allPerformance(int(n))); },
    });
    std::atomic<bool> playing{false};
    std::string error;
    conductor->setOnTransport([&](bool isPlaying, std::int64_t, std::optional<std::string> message) {
        playing = isPlaying;
        if (message) error = *message;
    });
    // Only the kick, at a tempo that never glides: 78 BPM from the start.
    conductor->setMuted({Instrument::bass, Instrument::snare, Instrument::hat, Instrument::keys, Instrument::pad});
    conductor->setManualBPM(78.0);
    conductor->setIdleFade(false);  // the quiet machine would otherwise fade to a whisper
    conductor->start();

    auto recorder = server.record();
    ASSERT_TRUE(recorder->waitUntilRecording());
    conductor->setPlaying(true, 1);
    sleepFor(10.0);
    conductor->shutDown();
    const PulseAudioServer::Recording recording = recorder->stop();
    ASSERT_TRUE(playing.load()) << error;

    float peak = 0;
    for (float s : recording.left) peak = std::max(peak, std::fabs(s));
    ASSERT_GT(peak, 0.1f) << "the recording is silent";

    const std::vector<std::int64_t> found = onsets(recording.left, 0.05f);
    std::string where;
    for (std::int64_t frame : found) where += " " + std::to_string(frame);
    ASSERT_GE(found.size(), 6u) << "three bars hold at least six kicks; onsets at" << where << " of "
                                << recording.left.size() << " frames";
    if (!kTimingIsMeaningful) return;
    // Only the main kicks (steps 0 and 10, all at velocity 0.55) are compared: a quieter kick
    // crosses the onset threshold later in its attack. The first hit is step 0 of bar 0.
    const double stepFrames = 60.0 / 78.0 / 4.0 * 44100.0;
    std::vector<double> steps;
    std::vector<double> frames;
    for (std::int64_t frame : found) {
        const double step = std::round(double(frame - found.front()) / stepFrames);
        const int inBar = static_cast<int>(step) % 16;
        if (inBar != 0 && inBar != 10) continue;
        steps.push_back(step);
        frames.push_back(double(frame));
    }
    ASSERT_GE(steps.size(), 5u) << "onsets at" << where;
    // The sink runs on its own clock, a few hundred ppm off the host clock the hits are timed on,
    // so fit the step length: it must be the tempo's, and every main kick must sit on that grid.
    double meanStep = 0, meanFrame = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        meanStep += steps[i] / double(steps.size());
        meanFrame += frames[i] / double(steps.size());
    }
    double covariance = 0, variance = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        covariance += (steps[i] - meanStep) * (frames[i] - meanFrame);
        variance += (steps[i] - meanStep) * (steps[i] - meanStep);
    }
    const double fittedStep = covariance / variance;
    EXPECT_NEAR(fittedStep / stepFrames, 1.0, 1e-3) << "fitted step of " << fittedStep << " frames";
    double worst = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        worst = std::max(worst, std::fabs(frames[i] - (meanFrame + (steps[i] - meanStep) * fittedStep)));
    }
    // The sink's clock also wanders a little about its mean rate (a few samples per quarter
    // second), so allow a millisecond; a hit late by a block or early by the look-ahead would be
    // hundreds of samples off.
    EXPECT_LE(worst, 44.0) << "largest distance from the step grid, in samples; onsets at" << where;
    RecordProperty("worstGridErrorSamples", static_cast<int>(std::lround(worst)));
}
