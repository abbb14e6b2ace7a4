#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ClickTrain.h"
#include "EngineFixture.h"
#include "audio/SynthEngine.h"
#include "platform/HostClock.h"
#include "platform/ThreadedQueue.h"
#include "support/OutputPaths.h"
#include "support/Onsets.h"
#include "support/PulseAudioServer.h"
#include "support/TimingIsMeaningful.h"

using namespace corvatune;
using namespace corvatune::testing;

// PortAudio plays on ALSA's `default` device. Debian's /etc/alsa/conf.d/99-pulse.conf makes
// `default` the pulse plugin whenever a PulseAudio server answers at the moment ALSA reads its
// configuration (when PortAudio initialises), and the plugin finds the server through
// PULSE_SERVER. So exporting PULSE_SERVER before the engine's first start is all it takes; no
// ALSA configuration file of our own is needed.

// ALSA's pulse plugin, loaded and unloaded by PortAudio, keeps a few small allocations for the
// life of the process. Under the leak checker, unwind fully so those stacks reach libasound
// (still loaded) and are recognised as its own; our code gets no such pass.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libasound.so\nleak:libpulse\n"; }


namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSpacing = 0.25;
constexpr int kClicks = 8;

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }


class RealServer : public ::testing::TestWithParam<OutputPath> {
protected:
    void SetUp() override {
        std::string why;
        if (!server_.start(&why)) GTEST_SKIP() << "no private PulseAudio server for this test: " << why;
        server_.exportAddress();
        server_.startKeepAlive();
        engine_ = std::make_unique<SynthEngine>(PcmFormat::standard(1), PcmFormat::standard(2),
                                                GetParam().make(),
                                                std::make_unique<ThreadedQueue>("test.ducker", QualityOfService::userInteractive));
        engine_->setOnConfigurationChange([this] {
            std::lock_guard lock(mutex_);
            changedAt_ = Clock::now();
            changed_.notify_all();
        });
    }

    /// Starts engine and players, retrying for a while as the conductor's recovery does.
    ::testing::AssertionResult startWithin(double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        std::string error;
        do {
            error = engine_->startEngine();
            if (error.empty() && engine_->startPlayers()) return ::testing::AssertionSuccess();
            sleepFor(0.5);
        } while (Clock::now() < deadline);
        return ::testing::AssertionFailure() << "the engine did not start: " << error;
    }

    void playClicks() { corvatune::testing::playClicks(*engine_, kClicks, kSpacing); }

    PulseAudioServer server_;
    std::unique_ptr<SynthEngine> engine_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> changedAt_;
};

TEST_P(RealServer, ClicksKeepTheirSpacingToASixteenthOfABlock) {
    if (!kTimingIsMeaningful) GTEST_SKIP() << "sample timing is not measured in sanitizer builds";
    auto recorder = server_.record();
    ASSERT_TRUE(recorder->waitUntilRecording());
    ASSERT_TRUE(startWithin(5.0));
    sleepFor(3.0);  // let the host-time fit settle on the device clock
    playClicks();
    const PulseAudioServer::Recording recording = recorder->stop();
    const std::vector<std::int64_t> found = onsets(recording.left);
    ASSERT_EQ(found.size(), static_cast<std::size_t>(kClicks)) << "recorded " << recording.left.size() << " frames";

    std::vector<std::int64_t> spacing;
    std::string spacings;
    for (std::size_t i = 1; i < found.size(); ++i) {
        spacing.push_back(found[i] - found[i - 1]);
        spacings += " " + std::to_string(spacing.back());
    }
    const double mean = double(found.back() - found.front()) / double(spacing.size());
    double worst = 0;
    for (const std::int64_t s : spacing) worst = std::max(worst, std::fabs(double(s) - mean));
    // Against their own mean: the null sink's rate strays from CLOCK_MONOTONIC by a few hundred
    // ppm and wanders (it counts each chunk it renders in whole microseconds, rounded down, and
    // the chunks follow the streams' block sizes), and the fit follows it, as it must. What is
    // left is the fit's own jitter, measured at up to 10 samples here; a click placed by whole
    // blocks instead of by sample would be off by up to half a block (128 samples).
    EXPECT_LE(worst, 16.0) << "largest spacing error in samples; spacings" << spacings;
    EXPECT_NEAR(mean, kSpacing * 44100, kSpacing * 44100 * 1e-3) << "spacings" << spacings;
    RecordProperty("worstSpacingErrorSamples", static_cast<int>(std::lround(worst)));
    RecordProperty("meanSpacingPpm", static_cast<int>(std::lround((mean / (kSpacing * 44100) - 1) * 1e6)));
}

TEST_P(RealServer, AServerThatDiesIsReportedAndOneThatReturnsIsPlayedAgain) {
    ASSERT_TRUE(startWithin(5.0));
    sleepFor(2.0);
    {
        std::lock_guard lock(mutex_);
        ASSERT_FALSE(changedAt_.has_value()) << "a change was reported while the stream played normally";
    }
    const auto killedAt = Clock::now();
    server_.kill();
    {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(2), [this] { return changedAt_.has_value(); }))
            << "no configuration change after the server died";
        const double noticedAfter = std::chrono::duration<double>(*changedAt_ - killedAt).count();
        EXPECT_LT(noticedAfter, 0.5);
        RecordProperty("changeReportedAfterMs", static_cast<int>(noticedAfter * 1000));
    }
    EXPECT_FALSE(engine_->isRunning());
    const auto stopping = Clock::now();
    engine_->stopPlayers();
    engine_->stopEngine();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - stopping).count(), 1.0) << "stopping took too long";
    EXPECT_FALSE(engine_->startEngine().empty()) << "started without a server";

    std::string why;
    ASSERT_TRUE(server_.start(&why)) << why;
    server_.startKeepAlive();
    auto recorder = server_.record();
    ASSERT_TRUE(recorder->waitUntilRecording());
    ASSERT_TRUE(startWithin(5.0));
    sleepFor(1.0);
    playClicks();
    const PulseAudioServer::Recording recording = recorder->stop();
    const std::vector<std::int64_t> found = onsets(recording.left);
    EXPECT_EQ(found.size(), static_cast<std::size_t>(kClicks)) << "onsets at" << listed(found) << " of " << recording.left.size();
}

INSTANTIATE_TEST_SUITE_P(Paths, RealServer, ::testing::ValuesIn(kOutputPaths), outputPathName);

}  // namespace
