// The native sound-server output against a private PulseAudio with two null sinks: what the
// desktop's mixer shows, which sink plays, and what happens as sinks and the default change.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/HostClock.h"
#include "platform/audio/AudioOutputChoice.h"
#include "platform/audio/PulseAudioBackend.h"
#include "support/PulseAudioServer.h"

using namespace corvatune;
using namespace corvatune::testing;

namespace {

using Clock = std::chrono::steady_clock;

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

/// A steady 440 Hz tone, so any stretch of a recording tells whether the stream played there.
class Tone final : public AudioRenderer {
public:
    void streamWillStart(double sampleRate, double) override { rate_ = sampleRate; }
    void render(float* const* channels, std::uint32_t channelCount, std::uint32_t frames,
                const AudioRenderTime& time) noexcept override {
        for (std::uint32_t i = 0; i < frames; ++i) {
            // The phase follows the stream's frame number and not a counter of its own, so the
            // sine continues smoothly from block to block whatever their sizes.
            const double t = static_cast<double>(time.firstFrame + i) / rate_;
            const auto sample = static_cast<float>(0.3 * std::sin(2.0 * 3.141592653589793 * 440.0 * t));
            for (std::uint32_t c = 0; c < channelCount; ++c) channels[c][i] = sample;
        }
    }

private:
    double rate_ = 44100.0;
};

// An empty recording gives 0, the same as a silent one.
float peak(const std::vector<float>& samples) {
    float loudest = 0;
    for (const float s : samples) loudest = std::max(loudest, std::fabs(s));
    return loudest;
}

/// Seconds from `start` until `done` holds, or nothing after `timeout`.
std::optional<double> secondsUntil(const std::function<bool()>& done, double timeout = 3.0,
                                   Clock::time_point start = Clock::now()) {
    // The timeout runs from start, not from the call, so time spent on a command issued after
    // start uses up part of it. The condition is polled every 2 ms, which bounds how finely the
    // result can be read.
    while (Clock::now() - start < std::chrono::duration<double>(timeout)) {
        if (done()) return std::chrono::duration<double>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

/// A server with the sinks "alpha" (the default, kept running) and "beta".
class TwoSinks : public ::testing::Test {
protected:
    // Skipping here also skips the test body, so a machine without a usable server reports no
    // failures. The default is set after beta is loaded, so each test begins with alpha as the
    // default whatever loading did to it.
    void SetUp() override {
        std::string why;
        if (!server_.start(&why)) GTEST_SKIP() << "no private PulseAudio server for this test: " << why;
        server_.exportAddress();
        server_.startKeepAlive();
        ASSERT_TRUE(loadBeta());
        ASSERT_TRUE(server_.control({"set-default-sink", "alpha"}));
    }

    // The load command prints the new module's index, and the text before the line break is kept
    // so that a test can unload exactly this module. It is called again to bring beta back, which
    // replaces the stored index.
    bool loadBeta() {
        std::string index;
        if (!server_.control({"load-module", "module-null-sink", "sink_name=beta"}, &index)) return false;
        betaModule_ = index.substr(0, index.find_first_of("\r\n"));
        return !betaModule_.empty();
    }

    void play(PulseAudioBackend& backend) {
        // The handler is installed before the start so that a notice raised while starting is
        // counted too. The message is stored before the count goes up, so a test that sees the
        // count rise and then takes the lock finds the text in place.
        backend.setNoticeHandler([this](const std::string& message) {
            std::lock_guard lock(noticeMutex_);
            lastNotice_ = message;
            ++notices_;
        });
        const auto error = backend.start(AudioStreamFormat{}, tone_);
        ASSERT_FALSE(error.has_value()) << *error;
    }

    PulseAudioServer server_{"alpha"};
    std::string betaModule_;
    // The renderer and the notice state belong to the fixture and the back end is local to each
    // test, so they outlive the stream that uses them.
    Tone tone_;
    std::atomic<int> notices_{0};
    std::mutex noticeMutex_;
    std::string lastNotice_;  // noticeMutex_
};

TEST_F(TwoSinks, TheStreamCarriesTheProgramsIdentityIntoTheMixer) {
    PulseAudioBackend backend;
    play(backend);
    std::string listing;
    // Sink inputs exist only while a stream is connected, so the listing is taken before stop().
    ASSERT_TRUE(server_.control({"list", "sink-inputs"}, &listing));
    for (const char* property :
         {"application.name = \"Corvatune\"", "application.icon_name = \"org.corvatune.Corvatune\"",
          "application.id = \"org.corvatune.Corvatune\"", "media.role = \"music\"", "media.name = \"Live Mix\""}) {
        EXPECT_NE(listing.find(property), std::string::npos) << property << " missing from\n" << listing;
    }
    backend.stop();
}

TEST_F(TwoSinks, AChosenOutputPlaysAndTheOtherStaysSilent) {
    auto onAlpha = server_.record("alpha.wav", "alpha");
    auto onBeta = server_.record("beta.wav", "beta");
    // Alpha's recorder must be running before the music starts: an empty recording would also peak
    // at 0 and pass as silence.
    ASSERT_TRUE(onAlpha->waitUntilRecording());
    PulseAudioBackend backend("beta");
    play(backend);
    EXPECT_EQ(backend.currentOutput(), "beta");
    sleepFor(1.5);
    backend.stop();
    // The tone has an amplitude of 0.3, so a peak above 0.2 shows that it arrived at nearly full
    // level, while 1e-4 allows for no more than a trace.
    EXPECT_GT(peak(onBeta->stop().left), 0.2f) << "beta heard nothing";
    EXPECT_LT(peak(onAlpha->stop().left), 1e-4f) << "alpha heard the stream too";
    EXPECT_EQ(notices_.load(), 0);
}

TEST_F(TwoSinks, WithNoOutputChosenTheMusicFollowsTheDefault) {
    PulseAudioBackend backend;
    play(backend);
    ASSERT_EQ(backend.currentOutput(), "alpha");
    // Beta's recorder is opened before the default changes, so it is already in place when the
    // music moves there.
    auto onBeta = server_.record("beta.wav", "beta");
    sleepFor(0.5);
    const auto asked = Clock::now();  // the time pactl takes to start counts too
    ASSERT_TRUE(server_.control({"set-default-sink", "beta"}));
    const auto moved = secondsUntil([&] { return backend.currentOutput() == "beta"; }, 3.0, asked);
    ASSERT_TRUE(moved) << "still on " << backend.currentOutput();
    EXPECT_LT(*moved, 0.5);
    RecordProperty("followedTheDefaultAfterMs", static_cast<int>(*moved * 1000));
    // A null sink nobody played to takes a second or two to start running.
    sleepFor(3.0);
    EXPECT_TRUE(backend.isRunning());
    backend.stop();
    EXPECT_GT(peak(onBeta->stop().left), 0.2f) << "beta heard nothing after the move";
    EXPECT_EQ(notices_.load(), 0);
}

TEST_F(TwoSinks, ChoosingWhilePlayingMovesTheMusicAndTheDefaultTakesItBack) {
    PulseAudioBackend backend;
    play(backend);
    backend.chooseOutput("beta");
    EXPECT_TRUE(secondsUntil([&] { return backend.currentOutput() == "beta"; }));
    // An empty choice hands the output back to the default, which is still alpha here.
    backend.chooseOutput({});
    EXPECT_TRUE(secondsUntil([&] { return backend.currentOutput() == "alpha"; }));
    EXPECT_TRUE(backend.isRunning());
    EXPECT_EQ(notices_.load(), 0);
    backend.stop();
}

TEST_F(TwoSinks, AChosenOutputThatGoesAwayHandsTheMusicToTheDefaultOnceAndGetsItBack) {
    PulseAudioBackend backend("beta");
    std::atomic<bool> ended{false};
    // Losing the chosen sink must move the stream and not end it; this flag is checked at the end
    // to prove that.
    backend.setStreamEndHandler([&](const std::string&) { ended = true; });
    play(backend);
    ASSERT_EQ(backend.currentOutput(), "beta");
    auto onAlpha = server_.record("alpha.wav", "alpha");
    ASSERT_TRUE(onAlpha->waitUntilRecording());

    const auto unloading = Clock::now();
    ASSERT_TRUE(server_.control({"unload-module", betaModule_}));
    const auto rescued = secondsUntil([&] { return backend.currentOutput() == "alpha"; }, 3.0, unloading);
    ASSERT_TRUE(rescued) << "playing on '" << backend.currentOutput() << "'";
    RecordProperty("movedToTheDefaultAfterMs", static_cast<int>(*rescued * 1000));
    // The notice may come after the output has changed, so it is awaited separately before its
    // text is read.
    ASSERT_TRUE(secondsUntil([&] { return notices_.load() > 0; }));
    {
        std::lock_guard lock(noticeMutex_);
        EXPECT_NE(lastNotice_.find("beta"), std::string::npos) << lastNotice_;
    }
    sleepFor(1.0);
    EXPECT_GT(peak(onAlpha->stop().left), 0.2f) << "the default heard nothing while beta was gone";

    const auto loading = Clock::now();
    ASSERT_TRUE(loadBeta());
    const auto back = secondsUntil([&] { return backend.currentOutput() == "beta"; }, 3.0, loading);
    ASSERT_TRUE(back) << "playing on '" << backend.currentOutput() << "'";
    RecordProperty("movedBackAfterMs", static_cast<int>(*back * 1000));
    // Leaves time for a late second notice, so the count of one shows that the loss of beta was
    // announced once and its return not at all.
    sleepFor(0.3);
    EXPECT_EQ(notices_.load(), 1);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(backend.isRunning());
    backend.stop();
}

TEST_F(TwoSinks, TheChoiceOfBackEndIsNativeWhereAServerAnswersAndPortAudioOtherwise) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test that leaves the server's version open.
    EXPECT_EQ(chooseAudioOutput().description.rfind("sound server, native (pulseaudio ", 0), 0u)
        << chooseAudioOutput().description;
    // Points clients at a name in the server's directory where nothing listens; the final 1 lets
    // setenv replace a value already set. The choice is made under that setting, and the server's
    // address is exported again before the result is checked.
    setenv("PULSE_SERVER", (server_.directory() + "/no-server-here").c_str(), 1);
    const ChosenAudioOutput without = chooseAudioOutput();
    server_.exportAddress();
    EXPECT_EQ(without.description, "PortAudio (ALSA)");
}

}  // namespace
