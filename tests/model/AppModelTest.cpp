/*
 * Drives the application model on virtual time and checks its transport, tempo, status text, core
 * labels, view state and output tap. A command changes the model at once, while the conductor's
 * answer waits in the Qt event queue until the test delivers it. That gap lets a test issue newer
 * commands before an older report lands. The rig owns the model, so a reference to it is valid
 * only until the rig resets or rebuilds it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cmath>

#include "ModelRig.h"
#include "music/LiveState.h"

namespace corvatune::testing {
namespace {

// The tests script only the ending, "the device is busy."; the words before it are added on the
// way to the model. Comparing the whole string pins both parts.
constexpr const char* kFailure = "Audio engine failed to start: the device is busy.";

class AppModelTransport : public ::testing::Test {
protected:
    ModelRig rig;
    // Declared after the rig because its initialiser calls into the rig. Swapping the two members
    // would build the model from a rig that does not exist yet.
    AppModel& model = rig.build();
};

TEST_F(AppModelTransport, PlayFlipsAtOnceAndTheReportConfirms) {
    model.togglePlayback();
    EXPECT_TRUE(model.isPlaying());
    EXPECT_EQ(model.transportCommand(), 1);
    rig.run(0.5);
    EXPECT_TRUE(model.isPlaying());
    EXPECT_EQ(rig.synth->engineStarts, 1);
    EXPECT_FALSE(rig.synth->hits.empty()) << "the conductor plays";
}

// Advancing the timeline runs the conductor but delivers nothing, so the report for command 1 is
// still queued when command 2 pauses. On delivery its number, 1, no longer matches the current 2,
// so its "playing" must be ignored.
TEST_F(AppModelTransport, ALateReportForAnOlderCommandNeverFlipsThePlayState) {
    model.togglePlayback();  // command 1: play
    rig.timeline.advance(0.05);  // the conductor starts and posts (true, 1)…
    model.togglePlayback();  // …but the user pauses (command 2) before it arrives
    ASSERT_FALSE(model.isPlaying());
    ModelRig::deliverReports();
    EXPECT_FALSE(model.isPlaying()) << "the report for command 1 is stale";
    rig.run(0.05);  // (false, 2) confirms the pause
    EXPECT_FALSE(model.isPlaying());
    EXPECT_EQ(model.transportCommand(), 2);
}

TEST_F(AppModelTransport, AFailedStartStopsThePlayStateAndShowsTheError) {
    // Scripts the failure of an engine start. It has to be in place before the conductor acts on
    // the play command.
    rig.synth->startErrors.push_back("the device is busy.");
    QSignalSpy errors(&model, &AppModel::errorMessageChanged);
    model.togglePlayback();
    rig.run(0.05);
    EXPECT_FALSE(model.isPlaying());
    EXPECT_EQ(model.errorMessage().toStdString(), kFailure);
    EXPECT_EQ(errors.count(), 1);
}

TEST_F(AppModelTransport, AnOutputNoticeReachesTheUserOnceAndTheMusicPlaysOn) {
    model.togglePlayback();
    rig.run(0.05);
    ASSERT_TRUE(model.isPlaying());
    QSignalSpy notices(&model, &AppModel::audioNotice);
    // The hook must be set before the test calls it, as the synth would, to raise a notice outside
    // any transport command.
    ASSERT_TRUE(rig.synth->onNotice);
    rig.synth->onNotice("The audio output \u201cHeadphones\u201d is not available: playing on the system default.");
    rig.run(0.05);
    // An assertion that ends the test, since the next line reads the first entry and an empty list
    // has none.
    ASSERT_EQ(notices.count(), 1);
    EXPECT_TRUE(notices.front().front().toString().contains("Headphones"));
    EXPECT_TRUE(model.isPlaying());
    EXPECT_TRUE(model.errorMessage().isEmpty()) << "a notice is no error: a headless run plays on";
}

// Play state and error text follow different rules. A report numbered 1 cannot change the play
// state once command 3 is current, but its error is still shown, and later reports without an
// error leave that text in place.
TEST_F(AppModelTransport, AnErrorForAnOlderCommandStillReachesTheUserAndIsNotClearedByLaterReports) {
    rig.synth->startErrors.push_back("the device is busy.");
    model.togglePlayback();  // 1: play, fails
    rig.timeline.advance(0.05);
    model.togglePlayback();  // 2: pause
    model.togglePlayback();  // 3: play
    ModelRig::deliverReports();
    EXPECT_EQ(model.errorMessage().toStdString(), kFailure);
    EXPECT_TRUE(model.isPlaying()) << "the failed report belongs to command 1";
    rig.run(0.5);  // reports for 2 and 3 carry no error
    EXPECT_TRUE(model.isPlaying());
    EXPECT_EQ(model.errorMessage().toStdString(), kFailure);
}

// Fading from 0.6 in six equal steps gives 0.5, 0.4, 0.3, 0.2, 0.1 and 0. The seventh write puts
// 0.6 back, so the music does not come back silent after the wake.
TEST_F(AppModelTransport, SleepFadesTheMusicOutBeforeTheEngineStopsAndKeepsTheVolumeForTheWake) {
    model.setVolume(0.6);
    model.togglePlayback();
    rig.run(0.5);
    // Drops the writes made by the setup and the start, so that the list holds the fade alone.
    rig.synth->volumeWrites.clear();
    model.fadeOutForSleep();
    rig.timeline.runDue();  // on virtual time the conductor's queue runs here
    const std::vector<float> expected = {0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f, 0.6f};
    ASSERT_EQ(rig.synth->volumeWrites.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(rig.synth->volumeWrites[i], expected[i], 1e-6) << i;
    EXPECT_FALSE(rig.synth->running);
    model.systemDidWake();
    rig.run(0.6);
    EXPECT_TRUE(rig.synth->running);
}

// A report in flight when the model goes is dropped with it (touching freed memory would show
// under the sanitizers); the same report reaches a model that stays.
TEST(AppModelReports, AReportInFlightIsDroppedWithTheModelAndReachesOneThatStays) {
    for (const bool modelGoes : {false, true}) {
        SCOPED_TRACE(modelGoes ? "the model goes" : "the model stays");
        ModelRig rig;
        AppModel& model = rig.build();
        rig.synth->startErrors.push_back("the device is busy.");
        // The spy outlives the model in the second pass: Qt drops the connection with the sender,
        // and the count stays readable. The model reference itself must not be used after the
        // reset.
        QSignalSpy errors(&model, &AppModel::errorMessageChanged);
        model.togglePlayback();
        rig.timeline.advance(0.05);  // the conductor fails to start and posts its report
        if (modelGoes) rig.model.reset();
        ModelRig::deliverReports();
        EXPECT_EQ(errors.count(), modelGoes ? 0 : 1);
    }
}

class AppModelTempo : public ::testing::Test {
protected:
    // Puts a step with this tempo into the live state at the current virtual time, so the model
    // sees a playing tempo without the conductor running.
    void showTempo(double bpm) {
        VisualEvent::Step step;
        step.bpm = bpm;
        model.live().push(VisualEvent{rig.timeline.now(), step});
    }
    ModelRig rig;
    AppModel& model = rig.build();
};

TEST_F(AppModelTempo, LeavingAutomaticTempoKeepsThePlayingTempoRoundedAndInRange) {
    // Leaving automatic tempo rounds to a whole number and holds it within 60 to 180: 99.5 becomes
    // 100, 99.4 becomes 99, 42 is raised to 60 and 250 is lowered to 180.
    const struct {
        double shown;
        double manual;
    } cases[] = {{99.6, 100}, {99.5, 100}, {99.4, 99}, {42.0, 60}, {250.0, 180}};
    for (const auto& c : cases) {
        // Each case must start in automatic mode again, because the previous one ended in manual
        // and only leaving automatic takes over the shown tempo.
        model.assignAutoBPM(true);
        showTempo(c.shown);
        model.setAutoBPM(false);
        EXPECT_EQ(model.manualBPM(), c.manual) << c.shown;
        EXPECT_FALSE(model.autoBPM());
    }
}

TEST_F(AppModelTempo, WithNothingPlayedTheManualTempoKeepsItsValue) {
    model.setManualBPM(123);
    model.setAutoBPM(false);
    EXPECT_EQ(model.manualBPM(), 123);
    EXPECT_FALSE(model.autoBPM());
    model.setAutoBPM(true);
    EXPECT_TRUE(model.autoBPM());
    EXPECT_EQ(model.manualBPM(), 123);
}

// Being paused wins over the snapshot, so both snapshots read "Paused" until playback is on. After
// that an idle snapshot hides its chord, and a busy one shows key and chord.
TEST(AppModelStatus, NowPlayingStatus) {
    ModelRig rig;
    AppModel& model = rig.build();
    LiveSnapshot idle;
    idle.idle = true;
    idle.chord = "Am";
    LiveSnapshot busy;
    busy.chord = "F";
    EXPECT_EQ(model.nowPlayingStatus(busy), "Paused");
    EXPECT_EQ(model.nowPlayingStatus(idle), "Paused");
    model.togglePlayback();
    EXPECT_EQ(model.nowPlayingStatus(idle), "Idle \u00B7 waiting for activity");
    EXPECT_EQ(model.nowPlayingStatus(busy), "Key of A \u00B7 F");
    // Roots are semitones above C, so 1 is C sharp. The chord comes from the snapshot and stays F
    // when the key changes.
    model.setRootPC(1);
    EXPECT_EQ(model.nowPlayingStatus(busy), "Key of C\u266F \u00B7 F");
}

// With fewer cores the labels spread over the scale instead of taking its first notes: the
// four-core names are entries 0, 2, 5 and 7 of the eight-core list. No cores gives an empty list.
TEST(AppModelCoreNames, OneLabelPerCoreFromItsMelodyKey) {
    ModelRig rig;
    AppModel& model = rig.build();
    const struct {
        std::int64_t root;
        Scale scale;
        std::size_t count;
        std::vector<std::string> names;
    } cases[] = {
        {9, Scale::minorPent, 0, {}},
        {9, Scale::minorPent, 1, {"A3"}},
        {9, Scale::minorPent, 4, {"A3", "D4", "A4", "D5"}},
        {9, Scale::minorPent, 8, {"A3", "C4", "D4", "E4", "G4", "A4", "C5", "D5"}},
        {0, Scale::minorPent, 1, {"C3"}},
        {11, Scale::naturalMinor, 2, {"B3", "B5"}},
    };
    for (const auto& c : cases) {
        model.setRootPC(c.root);
        model.setScale(c.scale);
        EXPECT_EQ(model.coreNoteNames(c.count), c.names) << c.root << " " << c.count;
    }
}

TEST(AppModelCoreNames, ACountOtherThanTheMachinesLabelsEveryCoreAsAMelodyCore) {
    ModelRig rig;
    AppModel& model = rig.build();
    const std::size_t machine = CoreRoles::detected().keyOfCore.size();
    // Three more than the detected count can never equal it, so this takes the mismatch path on
    // any machine.
    const std::vector<std::string> names = model.coreNoteNames(machine + 3);
    ASSERT_EQ(names.size(), machine + 3);
    for (const std::string& name : names) EXPECT_FALSE(name.empty());
}

// Kick goes in, hat goes in, kick comes out, which leaves the hat alone. Each of the three toggles
// signals once.
TEST(AppModelViewState, MuteTogglesOneInstrumentAtATime) {
    ModelRig rig;
    AppModel& model = rig.build();
    QSignalSpy spy(&model, &AppModel::mutedChanged);
    model.toggleMute(Instrument::kick);
    model.toggleMute(Instrument::hat);
    model.toggleMute(Instrument::kick);
    EXPECT_EQ(model.muted(), std::set<Instrument>{Instrument::hat});
    EXPECT_EQ(spy.count(), 3);
}

TEST(AppModelViewState, WindowVisibilityTouchesTheAnalysisOnlyWhenItChanges) {
    ModelRig rig;
    AppModel& model = rig.build();
    model.live().setAnalysisEnabled(false);  // a flag the model must not touch…
    model.setWindowVisible(true);            // …when nothing changes
    EXPECT_FALSE(model.live().isAnalysisEnabled());
    model.setWindowVisible(false);
    EXPECT_FALSE(model.visualsActive());
    model.setWindowVisible(true);
    EXPECT_TRUE(model.visualsActive());
    EXPECT_TRUE(model.live().isAnalysisEnabled());
}

// The requested mode changes at once, but the shown mode waits for the callback given to the
// transition handler. The test keeps that callback to choose when the window "arrives", and calls
// it once more after the model is destroyed, so it must not touch a dead model.
TEST(AppModelViewState, AModeChangeMovesTheWindowOnceAndSwapsTheContentWhenTold) {
    ModelRig rig;
    AppModel& model = rig.build();
    std::vector<std::pair<PlayerMode, bool>> transitions;
    std::function<void()> swap;
    model.setModeTransition([&](PlayerMode mode, bool onTop, std::function<void()> swapContent) {
        transitions.emplace_back(mode, onTop);
        swap = std::move(swapContent);
    });
    model.setMode(PlayerMode::full);
    EXPECT_TRUE(transitions.empty()) << "the same mode starts no transition";
    // Set before the toggle so that the transition carries a value the test chose.
    model.setMiniOnTop(false);
    model.toggleMode();
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(transitions[0], std::make_pair(PlayerMode::mini, false));
    EXPECT_EQ(model.mode(), PlayerMode::mini);
    EXPECT_EQ(model.shownMode(), PlayerMode::full) << "the content waits for the window";
    swap();
    EXPECT_EQ(model.shownMode(), PlayerMode::mini);
    rig.model.reset();
    swap();  // a window animation that lands after the model is gone
}

// No transition handler is set here, so nothing would ever call a swap back and the model must do
// it itself.
TEST(AppModelViewState, WithoutAWindowManagerTheContentSwapsAtOnce) {
    ModelRig rig;
    AppModel& model = rig.build();
    std::vector<bool> levels;
    model.setMiniOnTopHandler([&](bool onTop) { levels.push_back(onTop); });
    model.toggleMode();
    EXPECT_EQ(model.shownMode(), PlayerMode::mini);
    model.setMiniOnTop(false);
    model.setMiniOnTop(false);
    EXPECT_EQ(levels, (std::vector<bool>{false, false})) << "every assignment reaches the window manager";
}

// A stereo test tone with the same samples in both channels. At 44100 frames a second a 440 Hz
// cycle takes about 100 frames, so the 2048 frames hold about 20 cycles.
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

TEST(AppModelOutputTap, AnalysesEveryBufferWhileVisualsAreOnAndAlwaysHandsItOn) {
    ModelRig rig;
    int heard = 0;
    // Adds one for each buffer that is not null, so the count tells what was handed on.
    AppModel& model = rig.build([&](const SharedPcmBuffer& buffer) { heard += buffer != nullptr; });
    ASSERT_TRUE(rig.tap);
    rig.tap(nullptr);  // skipped quietly
    EXPECT_EQ(heard, 0);

    model.setWindowVisible(false);
    rig.tap(sine(0.5f));
    EXPECT_EQ(heard, 1) << "recording does not depend on the visuals";
    // Virtual time stands still between the two readings, so the level can only differ because the
    // second buffer was analysed.
    EXPECT_EQ(model.live().readFrame(rig.timeline.now()).level, 0.0f);

    model.setWindowVisible(true);
    rig.tap(sine(0.5f));
    EXPECT_EQ(heard, 2);
    EXPECT_GT(model.live().readFrame(rig.timeline.now()).level, 0.0f);
}

}  // namespace
}  // namespace corvatune::testing
