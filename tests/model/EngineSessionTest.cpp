// The engine session: the transport and its reports, sleep, the visuals' analysis and the output tap.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cmath>

#include "ModelRig.h"
#include "music/LiveState.h"

namespace corvatune::testing {
namespace {

// Only the part after the colon is scripted by the tests, so a match also proves the prefix.
constexpr const char* kFailure = "Audio engine failed to start: the device is busy.";

// The rig comes first because building the model needs it, and it keeps ownership of the model
// behind the reference.
class EngineSessionTransport : public ::testing::Test {
protected:
    ModelRig rig;
    AppModel& model = rig.build();
};

// The first toggle takes command number 1 and flips the state before any virtual time has passed.
// The later run lets the conductor start the engine once and answer with the same number, so the
// state stays as it was.
TEST_F(EngineSessionTransport, PlayFlipsAtOnceAndTheReportConfirms) {
    model.session().togglePlayback();
    EXPECT_TRUE(model.session().isPlaying());
    EXPECT_EQ(model.session().transportCommand(), 1);
    rig.run(0.5);
    EXPECT_TRUE(model.session().isPlaying());
    EXPECT_EQ(rig.synth->engineStarts, 1);
    EXPECT_FALSE(rig.synth->hits.empty()) << "the conductor plays";
}

// The session compares a report's command number with its latest one. Here the queued report says
// playing for command 1 while the session is at command 2, so accepting it would undo the user's
// pause.
TEST_F(EngineSessionTransport, ALateReportForAnOlderCommandNeverFlipsThePlayState) {
    model.session().togglePlayback();  // command 1: play
    rig.timeline.advance(0.05);  // the conductor starts and posts (true, 1)…
    model.session().togglePlayback();  // …but the user pauses (command 2) before it arrives
    ASSERT_FALSE(model.session().isPlaying());
    ModelRig::deliverReports();
    EXPECT_FALSE(model.session().isPlaying()) << "the report for command 1 is stale";
    rig.run(0.05);  // (false, 2) confirms the pause
    EXPECT_FALSE(model.session().isPlaying());
    EXPECT_EQ(model.session().transportCommand(), 2);
}

// One failure crosses two objects: the session's play state falls back to stopped, while the text
// appears in the window state, which signals the change once.
TEST_F(EngineSessionTransport, AFailedStartStopsThePlayStateAndShowsTheError) {
    rig.synth->startErrors.push_back("the device is busy.");
    QSignalSpy errors(&model.window(), &WindowState::errorMessageChanged);
    model.session().togglePlayback();
    rig.run(0.05);
    EXPECT_FALSE(model.session().isPlaying());
    EXPECT_EQ(model.window().errorMessage().toStdString(), kFailure);
    EXPECT_EQ(errors.count(), 1);
}

TEST_F(EngineSessionTransport, AnOutputNoticeReachesTheUserOnceAndTheMusicPlaysOn) {
    model.session().togglePlayback();
    // Lets the start finish and its report arrive first, so that the notice comes while music is
    // playing.
    rig.run(0.05);
    ASSERT_TRUE(model.session().isPlaying());
    // Notices leave through a signal of the session and do not touch the window's error message.
    QSignalSpy notices(&model.session(), &EngineSession::audioNotice);
    ASSERT_TRUE(rig.synth->onNotice);
    rig.synth->onNotice("The audio output \u201cHeadphones\u201d is not available: playing on the system default.");
    rig.run(0.05);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_TRUE(notices.front().front().toString().contains("Headphones"));
    EXPECT_TRUE(model.session().isPlaying());
    EXPECT_TRUE(model.window().errorMessage().isEmpty()) << "a notice is no error: a headless run plays on";
}

// A stale number shields only the play state. The error of command 1 still reaches the window
// state while command 3 is current, and it survives the reports for commands 2 and 3, which carry
// none.
TEST_F(EngineSessionTransport, AnErrorForAnOlderCommandStillReachesTheUserAndIsNotClearedByLaterReports) {
    rig.synth->startErrors.push_back("the device is busy.");
    model.session().togglePlayback();  // 1: play, fails
    rig.timeline.advance(0.05);
    model.session().togglePlayback();  // 2: pause
    model.session().togglePlayback();  // 3: play
    ModelRig::deliverReports();
    EXPECT_EQ(model.window().errorMessage().toStdString(), kFailure);
    EXPECT_TRUE(model.session().isPlaying()) << "the failed report belongs to command 1";
    rig.run(0.5);  // reports for 2 and 3 carry no error
    EXPECT_TRUE(model.session().isPlaying());
    EXPECT_EQ(model.window().errorMessage().toStdString(), kFailure);
}

// From 0.6 the six fade steps each take off 0.1 until 0, and the last expected write is 0.6 again,
// the volume to wake with. The list is compared in order and by length, so an extra or missing
// write fails.
TEST_F(EngineSessionTransport, SleepFadesTheMusicOutBeforeTheEngineStopsAndKeepsTheVolumeForTheWake) {
    model.music().setVolume(0.6);
    model.session().togglePlayback();
    rig.run(0.5);
    // Starting the engine may write the volume too; clearing here leaves only what the fade does.
    rig.synth->volumeWrites.clear();
    model.session().fadeOutForSleep();
    rig.timeline.runDue();  // on virtual time the conductor's queue runs here
    const std::vector<float> expected = {0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f, 0.6f};
    ASSERT_EQ(rig.synth->volumeWrites.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(rig.synth->volumeWrites[i], expected[i], 1e-6) << i;
    EXPECT_FALSE(rig.synth->running);
    model.session().systemDidWake();
    // The engine is not expected to run right after the wake call, only once this virtual time has
    // passed.
    rig.run(0.6);
    EXPECT_TRUE(rig.synth->running);
}

// A report in flight when the model goes is dropped with it (touching freed memory would show
// under the sanitizers); the same report reaches a model that stays.
TEST(EngineSessionReports, AReportInFlightIsDroppedWithTheModelAndReachesOneThatStays) {
    // The pass that keeps the model proves that a report really was queued; without it, a count of
    // 0 in the other pass would prove nothing.
    for (const bool modelGoes : {false, true}) {
        SCOPED_TRACE(modelGoes ? "the model goes" : "the model stays");
        ModelRig rig;
        AppModel& model = rig.build();
        rig.synth->startErrors.push_back("the device is busy.");
        // Watches the window state, which goes away with the model. The spy may still be counted
        // afterwards, as Qt removes the connection when the sender dies.
        QSignalSpy errors(&model.window(), &WindowState::errorMessageChanged);
        model.session().togglePlayback();
        rig.timeline.advance(0.05);  // the conductor fails to start and posts its report
        if (modelGoes) rig.model.reset();
        ModelRig::deliverReports();
        EXPECT_EQ(errors.count(), modelGoes ? 0 : 1);
    }
}

// The model starts visible, so asking for visible again is no change and the flag set by hand
// stays off. Hiding and showing are two real changes, and the second turns the analysis back on.
TEST(EngineSessionVisuals, WindowVisibilityTouchesTheAnalysisOnlyWhenItChanges) {
    ModelRig rig;
    AppModel& model = rig.build();
    model.session().live().setAnalysisEnabled(false);  // a flag the model must not touch…
    model.session().setWindowVisible(true);            // …when nothing changes
    EXPECT_FALSE(model.session().live().isAnalysisEnabled());
    model.session().setWindowVisible(false);
    EXPECT_FALSE(model.session().visualsActive());
    model.session().setWindowVisible(true);
    EXPECT_TRUE(model.session().visualsActive());
    EXPECT_TRUE(model.session().live().isAnalysisEnabled());
}

// Fills both channels with the same 440 Hz tone, about 20 cycles in 2048 frames, so that a buffer
// that is analysed gives a level above 0.
SharedPcmBuffer sine(float amplitude) {
    auto buffer = PcmBuffer::make(PcmFormat{44100, 2}, 2048);
    buffer->setFrameLength(2048);
    for (std::uint32_t c = 0; c < 2; ++c) {
        for (std::uint32_t i = 0; i < 2048; ++i) {
            buffer->channelData(c)[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * 440 * i / 44100.0));
        }
    }
    return buffer;
}

// The tap does two separate jobs: analysis, which follows the window's visibility, and handing the
// buffer on, which does not. The hidden buffer is counted but leaves the level at 0; the visible
// one is counted and raises it.
TEST(EngineSessionOutputTap, AnalysesEveryBufferWhileVisualsAreOnAndAlwaysHandsItOn) {
    ModelRig rig;
    int heard = 0;
    AppModel& model = rig.build([&](const SharedPcmBuffer& buffer) { heard += buffer != nullptr; });
    ASSERT_TRUE(rig.tap);
    rig.tap(nullptr);  // skipped quietly
    EXPECT_EQ(heard, 0);

    model.session().setWindowVisible(false);
    rig.tap(sine(0.5f));
    EXPECT_EQ(heard, 1) << "recording does not depend on the visuals";
    EXPECT_EQ(model.session().live().readFrame(rig.timeline.now()).level, 0.0f);

    model.session().setWindowVisible(true);
    rig.tap(sine(0.5f));
    EXPECT_EQ(heard, 2);
    EXPECT_GT(model.session().live().readFrame(rig.timeline.now()).level, 0.0f);
}

}  // namespace
}  // namespace corvatune::testing
