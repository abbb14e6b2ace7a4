// The native sound-server output against a private PulseAudio with two null sinks: what the
// desktop's mixer shows, playing on a chosen output, following the default, and an output that
// goes away and comes back.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "ClickTrain.h"
#include "audio/SynthEngine.h"
#include "platform/HostClock.h"
#include "platform/ThreadedQueue.h"
#include "platform/audio/SoundServerBackend.h"
#include "platform/audio/SoundServerConnection.h"
#include "support/Onsets.h"
#include "support/PulseAudioServer.h"

using namespace corvatune;
using namespace corvatune::testing;

namespace {

using Clock = std::chrono::steady_clock;

// Blocks the calling thread for real time; the server and the engine's threads run on during it.
void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Takes the largest absolute sample of either sign. The result is exactly 0 for digital silence
// and also for an empty vector, since the search starts from 0.
float peakOf(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

// Runs each test once per server kind in the instantiation below. SetUp leaves a server with two
// sinks, its own default and kOther, but no engine; the test picks the output and builds the
// engine through play(). Checks then come from three sides: the sink the server reports for the
// stream, recordings of a sink, and the notices the engine raised.
class NativeOutput : public ::testing::TestWithParam<PulseAudioServer::Kind> {
protected:
    static constexpr const char* kOther = "headphones";

    // The address is exported before a test can build an engine, so the engine finds this server
    // and not the desktop's. A machine without a usable server skips the test; a second sink that
    // cannot be added fails it.
    void SetUp() override {
        std::string why;
        if (!server_.startWithKeepAlive(&why)) GTEST_SKIP() << "no private sound server for this test: " << why;
        server_.exportAddress();
        ASSERT_TRUE(server_.addSink(kOther, "Headphones"));
    }

    void TearDown() override {
        // There is no engine when SetUp skipped the test, because TearDown still runs then, or
        // when the test never called play(), as in the listing test. Stopping here comes before
        // the members are destroyed, so mutex_ and notices_, which the notice handler uses and
        // which are destroyed before engine_, still exist.
        if (engine_) {
            engine_->stopPlayers();
            engine_->stopEngine();
        }
    }

    void play(const std::string& output) {
        engine_ = std::make_unique<SynthEngine>(
            PcmFormat::standard(1), PcmFormat::standard(2), std::make_unique<SoundServerBackend>(output),
            std::make_unique<ThreadedQueue>("test.ducker", QualityOfService::userInteractive));
        // Installed before startEngine, so a notice raised while the stream opens is kept as well;
        // the test with an output the server lacks counts on that. The lock pairs with the one in
        // notices().
        engine_->setOnNotice([this](const std::string& message) {
            std::lock_guard lock(mutex_);
            notices_.push_back(message);
        });
        ASSERT_EQ(engine_->startEngine(), "");
        ASSERT_TRUE(engine_->startPlayers());
    }

    void playClicks(int count) { corvatune::testing::playClicks(*engine_, count, 0.25); }

    /// Seconds until the program's stream plays on `sink`, or nothing within `timeout`.
    std::optional<double> secondsUntilItPlaysOn(const std::string& sink, double timeout) const {
        const auto start = Clock::now();
        while (Clock::now() - start < std::chrono::duration<double>(timeout)) {
            // Asks before it sleeps, so a stream already on the sink gives a time near zero.
            // Otherwise the answer is late by up to one 10 ms pause plus the time the query takes.
            if (server_.sinkOfStream() == sink) return std::chrono::duration<double>(Clock::now() - start).count();
            sleepFor(0.01);
        }
        return std::nullopt;
    }

    // Returns a copy made under the lock, so a test can inspect the list while the handler goes on
    // adding to it.
    std::vector<std::string> notices() {
        std::lock_guard lock(mutex_);
        return notices_;
    }

    // Declared before engine_, so it is destroyed after it and the engine never outlives its
    // server.
    PulseAudioServer server_{"ci", GetParam()};
    std::unique_ptr<SynthEngine> engine_;
    std::mutex mutex_;
    std::vector<std::string> notices_;
};

/// Expects `count` clicks in `recording`, saying where the ones heard were when it fails.
void expectClicksHeard(const PulseAudioServer::Recording& recording, std::size_t count) {
    const std::vector<std::int64_t> found = onsets(recording.left);
    // The count must match exactly: a click heard twice or a stray onset fails just as a missing
    // click does.
    EXPECT_EQ(found.size(), count) << "onsets at" << listed(found) << " of " << recording.left.size() << " frames";
}

TEST_P(NativeOutput, TheMixerShowsTheProgramItsIconAndAMusicStream) {
    play("");
    const std::string inputs = server_.pactl({"list", "sink-inputs"});
    for (const char* property : {"application.name = \"Corvatune\"", "application.icon_name = \"org.corvatune.Corvatune\"",
                                 "application.id = \"org.corvatune.Corvatune\"", "media.role = \"music\"",
                                 "media.name = \"Live Mix\""}) {
        // The strings include the closing quote, so a longer value that merely begins the same way
        // does not match.
        EXPECT_NE(inputs.find(property), std::string::npos) << property << " missing from\n" << inputs;
    }
}

TEST_P(NativeOutput, TheServersOutputsAreListedWithTheirDescriptionsAndTheDefault) {
    const auto found = listSoundServerOutputs();
    ASSERT_TRUE(found.has_value());
    // Exactly the two sinks SetUp left. No engine is built here, so the list has to work without a
    // stream of our own.
    ASSERT_EQ(found->outputs.size(), 2u);
    EXPECT_EQ(found->defaultName, server_.sinkName());
    const auto other = std::find_if(found->outputs.begin(), found->outputs.end(),
                                    [](const SoundServerOutput& output) { return output.name == kOther; });
    ASSERT_NE(other, found->outputs.end());
    EXPECT_EQ(other->description, "Headphones");
}

TEST_P(NativeOutput, AChosenOutputPlaysAndTheOtherStaysSilent) {
    // Both sinks are recorded from before the engine starts, so sound that reached the wrong one
    // during the start would be caught too.
    auto chosen = server_.record("chosen.wav", kOther);
    auto other = server_.record("other.wav");
    ASSERT_TRUE(chosen->waitUntilRecording());
    ASSERT_TRUE(other->waitUntilRecording());
    play(kOther);
    sleepFor(1.0);
    playClicks(4);
    const auto heard = chosen->stop();
    const auto silent = other->stop();
    EXPECT_EQ(onsets(heard.left).size(), 4u);
    // No tolerance here: a single sample other than zero on the default sink fails the test.
    EXPECT_EQ(peakOf(silent.left), 0.0f);
    EXPECT_TRUE(notices().empty());
}

TEST_P(NativeOutput, WithTheSystemDefaultTheMusicFollowsANewDefault) {
    play("");
    ASSERT_TRUE(secondsUntilItPlaysOn(server_.sinkName(), 2.0));
    auto recorder = server_.record("moved.wav", kOther);
    ASSERT_TRUE(recorder->waitUntilRecording());
    server_.pactl({"set-default-sink", kOther});
    // The wait allows 2 s but the requirement is 0.5 s. A move after 0.8 s fails the limit below,
    // yet its time is still recorded and the clicks are still checked.
    const auto movedAfter = secondsUntilItPlaysOn(kOther, 2.0);
    ASSERT_TRUE(movedAfter) << "still on " << server_.sinkOfStream();
    EXPECT_LE(*movedAfter, 0.5);
    RecordProperty("movedAfterMs", static_cast<int>(*movedAfter * 1000));
    playClicks(3);
    expectClicksHeard(recorder->stop(), 3);
    EXPECT_TRUE(notices().empty());
}

TEST_P(NativeOutput, AChosenOutputThatGoesAwayIsSaidOnceAndItsReturnIsFollowed) {
    play(kOther);
    ASSERT_TRUE(secondsUntilItPlaysOn(kOther, 2.0));
    ASSERT_TRUE(server_.removeSink(kOther));
    ASSERT_TRUE(secondsUntilItPlaysOn(server_.sinkName(), 2.0)) << "the stream went nowhere";
    // Gives a second notice time to arrive, so that a count of one really means it was said once.
    sleepFor(0.3);
    ASSERT_EQ(notices().size(), 1u);
    // The search is case sensitive, so the notice has to carry the description "Headphones"; the
    // sink's name "headphones" would not match.
    EXPECT_NE(notices().front().find("Headphones"), std::string::npos) << notices().front();
    EXPECT_TRUE(engine_->isRunning());

    ASSERT_TRUE(server_.addSink(kOther, "Headphones"));
    EXPECT_TRUE(secondsUntilItPlaysOn(kOther, 2.0)) << "the stream stayed on " << server_.sinkOfStream();
    // Recording starts only now because the sink was gone until addSink brought it back.
    auto recorder = server_.record("back.wav", kOther);
    ASSERT_TRUE(recorder->waitUntilRecording());
    playClicks(3);
    expectClicksHeard(recorder->stop(), 3);
    // The count is still one: coming back to the chosen output raises no notice of its own.
    EXPECT_EQ(notices().size(), 1u);
}

TEST_P(NativeOutput, AChosenOutputTheServerLacksPlaysOnTheDefaultAndSaysSo) {
    play("unplugged");
    EXPECT_TRUE(secondsUntilItPlaysOn(server_.sinkName(), 2.0));
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_NE(notices().front().find("unplugged"), std::string::npos) << notices().front();
}

TEST_P(NativeOutput, ChoosingAnotherOutputWhilePlayingMovesTheMusic) {
    play("");
    ASSERT_TRUE(secondsUntilItPlaysOn(server_.sinkName(), 2.0));
    // A move asked for through chooseOutput raises no notice, unlike one forced by a sink that
    // disappears.
    engine_->chooseOutput(kOther);
    EXPECT_TRUE(secondsUntilItPlaysOn(kOther, 1.0));
    engine_->chooseOutput("");
    EXPECT_TRUE(secondsUntilItPlaysOn(server_.sinkName(), 1.0));
    EXPECT_TRUE(notices().empty());
}

TEST_P(NativeOutput, APausedStreamFollowsItsChosenOutputAwayAndBackAndResumesThere) {
    play(kOther);
    ASSERT_TRUE(secondsUntilItPlaysOn(kOther, 2.0));
    engine_->stopPlayers();
    // Pausing keeps the stream on the server, which is why its sink can still be followed below
    // while isRunning() is already false.
    engine_->pauseEngine();
    EXPECT_FALSE(engine_->isRunning());
    ASSERT_TRUE(server_.removeSink(kOther));
    ASSERT_TRUE(secondsUntilItPlaysOn(server_.sinkName(), 2.0)) << "the paused stream went nowhere";
    ASSERT_TRUE(server_.addSink(kOther, "Headphones"));
    EXPECT_TRUE(secondsUntilItPlaysOn(kOther, 2.0)) << "the paused stream stayed on " << server_.sinkOfStream();
    sleepFor(0.3);
    EXPECT_EQ(notices().size(), 1u) << "the output going away is said once, paused or not";

    auto recorder = server_.record("resumed.wav", kOther);
    // Records the default sink alongside the chosen one, so clicks that resumed in the wrong place
    // are reported with their positions.
    auto elsewhere = server_.record("elsewhere.wav");
    ASSERT_TRUE(recorder->waitUntilRecording());
    ASSERT_TRUE(elsewhere->waitUntilRecording());
    ASSERT_EQ(engine_->startEngine(), "");
    ASSERT_TRUE(engine_->startPlayers());
    playClicks(3);
    expectClicksHeard(recorder->stop(), 3);
    const auto strayed = onsets(elsewhere->stop().left);
    EXPECT_TRUE(strayed.empty()) << "the default output heard clicks at" << listed(strayed);
}

TEST_P(NativeOutput, APausedStreamIsNeverCalledStalledButAServerThatDiesMeanwhileIsReported) {
    play("");
    std::atomic<bool> changed{false};
    // The handler holds a reference to a local variable, so it is removed at the end of the test;
    // TearDown stops the engine after that variable is gone.
    engine_->setOnConfigurationChange([&changed] { changed = true; });
    sleepFor(1.5);  // a stream counts as stalled only once it has played for a second
    engine_->stopPlayers();
    engine_->pauseEngine();
    // Waits half a second past the stall limit, so a watcher that still counted the paused stream
    // would have reported it by now.
    sleepFor(StreamWatcher::kStallTimeout + 0.5);
    EXPECT_FALSE(changed.load()) << "a corked stream asks for nothing, on purpose";

    server_.kill();
    const auto killed = Clock::now();
    while (!changed.load() && Clock::now() - killed < std::chrono::seconds(1)) sleepFor(0.01);
    EXPECT_TRUE(changed.load()) << "the server's death went unreported for a second";
    EXPECT_FALSE(engine_->startEngine().empty()) << "resumed a stream on a server that is gone";
    engine_->setOnConfigurationChange(nullptr);
}

// PipeWire's PulseAudio server speaks the same protocol: the same back end must behave the same.
INSTANTIATE_TEST_SUITE_P(Servers, NativeOutput,
                         ::testing::Values(PulseAudioServer::Kind::pulseAudio, PulseAudioServer::Kind::pipeWire),
                         [](const auto& info) {
                             // GoogleTest appends this to the test's name, so it must be unique
                             // and made of letters, digits or underscores.
                             return info.param == PulseAudioServer::Kind::pipeWire ? "PipeWire" : "PulseAudio";
                         });

}  // namespace
