/*
 * Checks the player bar on two levels: the plain functions that turn play state, tempo and volume
 * into texts, progress and icons, and a real PlayerBar attached to a model. The widget tests work
 * from both ends, with mouse events on the controls and with calls on the model, and then read
 * what the bar shows and what the model or the settings file holds. Frames are handed in through
 * setFrame and animation time is moved by hand, which lets a test stop halfway through an
 * animation.
 */
#include <optional>

#include "PanelSnapshots.h"
#include "PanelTestSupport.h"
#include "music/LiveState.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/PlayPauseButton.h"
#include "ui/controls/Popover.h"
#include "ui/controls/PremiumSlider.h"
#include "ui/views/PlayerBar.h"
#include "ui/views/PlayerBarReadouts.h"
#include "ui/views/SpeakerButton.h"
#include "ui/views/StatusDot.h"

namespace corvatune::testing {
namespace {

const QString kDash = QString::fromUtf8("\u2014");

// Bars and steps count from zero. Bar 3 is shown as "Bar 4", and progress is (step + 1) / 16, so
// step 0 already gives 1/16 and step 15 gives 1.0. When stopped, the counter is a dash and
// progress is 0 whatever the frame says.
TEST(PlayerBarReadouts, TransportTextsFollowPlayStateTempoModeAndStep) {
    struct Case {
        const char* name;
        bool playing;
        std::int64_t bar;
        std::int64_t step;
        double bpm;
        bool autoBPM;
        double manualBPM;
        QString counter;
        double progress;
        QString tempo;
    };
    // The two tempos are turned into whole numbers differently: the frame's is rounded, 99.5 to
    // 100 and 112.4 to 112, while the manual one drops its fraction, 96.7 to 96. A frame tempo of
    // 0 means none is known yet, so the label falls back to "Auto" or the manual value even while
    // playing.
    const std::vector<Case> cases{
        {"stopped, auto", false, 3, 15, 112.0, true, 100.0, kDash, 0.0, "Auto"},
        {"stopped, manual drops the fraction", false, 0, 0, 0.0, false, 96.7, kDash, 0.0, "96 BPM"},
        {"first sixteenth", true, 0, 0, 99.5, true, 100.0, "Bar 1", 1.0 / 16.0, "100 BPM"},
        {"last sixteenth of bar 3", true, 3, 15, 112.4, false, 96.7, "Bar 4", 1.0, "112 BPM"},
        {"playing before any tempo, auto", true, 0, 0, 0.0, true, 100.0, "Bar 1", 1.0 / 16.0, "Auto"},
        {"playing before any tempo, manual", true, 0, 0, 0.0, false, 130.2, "Bar 1", 1.0 / 16.0, "130 BPM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(barCounterText(c.playing, c.bar), c.counter);
        EXPECT_DOUBLE_EQ(barProgress(c.playing, c.step), c.progress);
        EXPECT_EQ(tempoLabelText(c.playing, c.bpm, c.autoBPM, c.manualBPM), c.tempo);
    }
}

class PlayerBarTest : public PanelTest {
protected:
    PlayerBarTest() { bar.resize(1240, PlayerBar::kHeight); }

    void showFrame(const LiveSnapshot& snap) { bar.setFrame(snap, Theme::accent(snap.load), 1000.0); }

    // The base class is constructed first, so `model` exists when the bar binds to it, and the bar
    // is destroyed before the model.
    PlayerBar bar{model};
};

TEST_F(PlayerBarTest, ShowsTheTransportOfTheFrameAndFollowsThePlayState) {
    LiveSnapshot snap = busySnapshot();
    snap.bar = 3;
    snap.step = 15;
    // Playback is still stopped here. The bar holds on to the frame but shows the paused texts;
    // the click on play below reveals bar 4 and 112 BPM from this same frame.
    showFrame(snap);
    EXPECT_EQ(bar.statusText(), "Paused");
    EXPECT_EQ(bar.barCounterText(), kDash);
    EXPECT_EQ(bar.progress(), 0.0);
    EXPECT_EQ(bar.tempoText(), "Auto");

    click(bar.playButton());
    EXPECT_TRUE(model.session().isPlaying()) << "the play button asks the model";
    EXPECT_TRUE(bar.playButton().isPlaying());
    EXPECT_EQ(bar.statusText(), QString::fromUtf8("Key of A \u00B7 Am")) << "updated without waiting for a frame";
    EXPECT_EQ(bar.barCounterText(), "Bar 4");
    EXPECT_EQ(bar.progress(), 1.0);
    EXPECT_EQ(bar.tempoText(), "112 BPM");

    click(bar.playButton());
    model.music().setManualBPM(96.7);
    // Playback has been stopped again, so the label takes the manual tempo and not the 112.4 still
    // held in the last frame.
    model.music().assignAutoBPM(false);
    EXPECT_EQ(bar.tempoText(), "96 BPM");
}

// A tap on an audible volume mutes to 0. A volume of 0.005 already counts as muted, with the
// slashed icon, so there a tap goes up to 0.75. The icon has one wave at 0.3 and two from 0.5 on
// in these cases.
TEST_F(PlayerBarTest, TheSpeakerShowsTheVolumeAndATapMutesOrRestores) {
    struct Case {
        double volume;
        QString symbol;
        double afterTap;
    };
    const std::vector<Case> cases{
        {0.005, "speaker.slash.fill", 0.75},
        {0.3, "speaker.wave.1.fill", 0.0},
        {0.5, "speaker.wave.2.fill", 0.0},
        {0.9, "speaker.wave.2.fill", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        // A volume set on the model shows on the slider at once, with no time passing. After a tap
        // the model also changes at once, but the slider glides to the new value.
        model.music().setVolume(c.volume);
        EXPECT_EQ(speakerSymbolName(c.volume), c.symbol);
        EXPECT_EQ(bar.speaker().symbolName(), c.symbol);
        EXPECT_DOUBLE_EQ(bar.volumeSlider().value(), c.volume);

        click(bar.speaker());
        EXPECT_DOUBLE_EQ(model.music().volume(), c.afterTap);
        EXPECT_EQ(stored("volume").toDouble(), c.afterTap) << "the tap is persisted";
        // A short step stops the glide between its ends. setFrame is called after each move of
        // time, before the slider is read.
        time.advance(0.05);
        bar.setFrame(LiveSnapshot(), Theme::accent(0.0), 1000.0);
        const double midway = bar.volumeSlider().value();
        EXPECT_GT(std::abs(midway - c.volume), 0.0) << "the slider is on its way";
        EXPECT_GT(std::abs(midway - c.afterTap), 0.0) << "but not there yet";
        time.settle();
        bar.setFrame(LiveSnapshot(), Theme::accent(0.0), 1000.0);
        EXPECT_DOUBLE_EQ(bar.volumeSlider().value(), c.afterTap);
    }
}

TEST_F(PlayerBarTest, TheVolumeSliderWritesTheModel) {
    // A quarter of the width may fall between pixels. click() would round the position to a whole
    // pixel and miss exactly 0.25, so the events are sent with the fractional position.
    pressAndRelease(bar.volumeSlider(), QPointF(bar.volumeSlider().width() / 4.0, 10.0));
    EXPECT_DOUBLE_EQ(model.music().volume(), 0.25);
    EXPECT_EQ(bar.speaker().symbolName(), "speaker.wave.1.fill");
}

// Maximum stress decides the colour first and gives `bad` in either tempo mode. Otherwise medium
// stress or a fixed tempo gives `warn`, and with neither there is no dot.
TEST_F(PlayerBarTest, TheSettingsDotSaysWhenStressOrAFixedTempoIsOn) {
    struct Case {
        StressLevel stress;
        bool autoBPM;
        std::optional<QColor> dot;
    };
    const std::vector<Case> cases{
        {StressLevel::off, true, std::nullopt},
        {StressLevel::medium, true, Theme::warn},
        {StressLevel::max, true, Theme::bad},
        {StressLevel::off, false, Theme::warn},
        {StressLevel::max, false, Theme::bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "stress " << rawValue(c.stress) << " auto " << c.autoBPM);
        model.music().setStress(c.stress);
        model.music().assignAutoBPM(c.autoBPM);
        EXPECT_EQ(settingsStatusDotColor(c.stress, c.autoBPM), c.dot);
        // An assertion, so that a wrong colour ends the test before the pixel is compared with it.
        ASSERT_EQ(bar.statusDot().color(), c.dot);
        // The dot sits 3 in from the button's top-trailing corner: its centre is 6.5 from each edge.
        const QRgb pixel = uitest::renderOn(bar.settingsButton()).pixel(32 - 7, 6);
        // In a button 32 wide the dot's centre is at x = 25.5, y = 6.5, inside pixel (25, 6). Each
        // channel may differ by up to 8; without a dot the same pixel has to be nearly black.
        if (c.dot) {
            EXPECT_NEAR(qRed(pixel), c.dot->red(), 8);
            EXPECT_NEAR(qGreen(pixel), c.dot->green(), 8);
            EXPECT_NEAR(qBlue(pixel), c.dot->blue(), 8);
        } else {
            EXPECT_LT(uitest::brightness(pixel), 20);
        }
    }
    model.music().setStress(StressLevel::off);
}

// The model's flag and the popover have to stay in step both ways: dropping the flag removes the
// popover, and hiding the popover drops the flag.
TEST_F(PlayerBarTest, TheGearOpensTheSettingsAndEitherSideCanCloseThem) {
    EXPECT_EQ(bar.settingsPopover(), nullptr);
    click(bar.settingsButton());
    ASSERT_TRUE(model.window().showSettings());
    ASSERT_NE(bar.settingsPopover(), nullptr);
    EXPECT_TRUE(bar.settingsPopover()->isVisible());
    EXPECT_TRUE(bar.settingsButton().style().active);

    model.window().setShowSettings(false);
    // Deferred deletion normally waits for the event loop, which does not run here, so the pending
    // deletions are delivered by hand before the pointer is checked.
    deleteClosedWidgets();
    EXPECT_EQ(bar.settingsPopover(), nullptr) << "torn down when the flag drops";
    EXPECT_FALSE(bar.settingsButton().style().active);

    model.window().setShowSettings(true);
    ASSERT_NE(bar.settingsPopover(), nullptr);
    bar.settingsPopover()->hide();  // what a click outside it does
    EXPECT_FALSE(model.window().showSettings()) << "dismissing the popover clears the flag";
    deleteClosedWidgets();
    EXPECT_EQ(bar.settingsPopover(), nullptr);
}

// Turning automatic tempo off changes the content while the popover is open. Its bottom edge and
// width must stay, so the change in height moves only the top edge.
TEST_F(PlayerBarTest, TheOpenPopoverKeepsItsEdgeByTheButtonWhenItsHeightChanges) {
    model.window().setShowSettings(true);
    Popover* popover = bar.settingsPopover();
    ASSERT_NE(popover, nullptr);
    const QRect before = popover->geometry();
    model.music().assignAutoBPM(false);  // the slider row replaces the sentence
    const QRect after = popover->geometry();
    EXPECT_NE(after.height(), before.height());
    EXPECT_EQ(after.bottom(), before.bottom());
    EXPECT_EQ(after.width(), before.width());
}

TEST_F(PlayerBarTest, TheMiniPlayerButtonSwitchesTheMode) {
    // The mode changes in the model at once, whatever the window does with it, so no transition
    // handler is needed for this check.
    click(bar.miniButton());
    EXPECT_EQ(model.window().mode(), PlayerMode::mini);
    EXPECT_EQ(bar.miniButton().toolTip(), "Mini Player (Ctrl+Shift+M)");
}

}  // namespace
}  // namespace corvatune::testing
