// The music settings the views change: tempo and muting.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ModelRig.h"
#include "music/LiveState.h"

namespace corvatune::testing {
namespace {

class MusicControlsTempo : public ::testing::Test {
protected:
    // Feeds a step straight into the session's live state, where the music controls find the tempo
    // being played, so no playback is needed.
    void showTempo(double bpm) {
        VisualEvent::Step step;
        step.bpm = bpm;
        model.session().live().push(VisualEvent{rig.timeline.now(), step});
    }
    ModelRig rig;
    AppModel& model = rig.build();
};

TEST_F(MusicControlsTempo, LeavingAutomaticTempoKeepsThePlayingTempoRoundedAndInRange) {
    // The taken-over tempo is rounded, then kept within 60 to 180: 99.6 gives 100, 99.4 gives 99,
    // 42 gives 60 and 250 gives 180.
    const struct {
        double shown;
        double manual;
    } cases[] = {{99.6, 100}, {99.5, 100}, {99.4, 99}, {42.0, 60}, {250.0, 180}};
    for (const auto& c : cases) {
        // Back to automatic for each case, as the previous one left it off.
        model.music().assignAutoBPM(true);
        showTempo(c.shown);
        model.music().setAutoBPM(false);
        EXPECT_EQ(model.music().manualBPM(), c.manual) << c.shown;
        EXPECT_FALSE(model.music().autoBPM());
    }
}

// No step was shown, so there is no tempo to take over and 123 survives both switches.
TEST_F(MusicControlsTempo, WithNothingPlayedTheManualTempoKeepsItsValue) {
    model.music().setManualBPM(123);
    model.music().setAutoBPM(false);
    EXPECT_EQ(model.music().manualBPM(), 123);
    EXPECT_FALSE(model.music().autoBPM());
    model.music().setAutoBPM(true);
    EXPECT_TRUE(model.music().autoBPM());
    EXPECT_EQ(model.music().manualBPM(), 123);
}

// Toggling the kick twice cancels out and leaves the hat, yet all three changes are signalled.
TEST(MusicControlsMute, MuteTogglesOneInstrumentAtATime) {
    ModelRig rig;
    AppModel& model = rig.build();
    QSignalSpy spy(&model.music(), &MusicControls::mutedChanged);
    model.music().toggleMute(Instrument::kick);
    model.music().toggleMute(Instrument::hat);
    model.music().toggleMute(Instrument::kick);
    EXPECT_EQ(model.music().muted(), std::set<Instrument>{Instrument::hat});
    EXPECT_EQ(spy.count(), 3);
}

}  // namespace
}  // namespace corvatune::testing
