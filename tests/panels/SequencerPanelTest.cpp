/*
 * Drives a whole sequencer panel against a test model: clicks and model calls go in, and the
 * panel's texts, sizes, rendered pixels and stored settings are read back. The model is the shared
 * state, so the tests check both directions, from a control to the model and from the model to the
 * controls. Animations follow the fixture's `time`, so a test calls settle() before it measures a
 * final state, or advances `time` itself to catch the middle of one.
 */
#include <QMenu>
#include <numbers>

#include "PanelSnapshots.h"
#include "PanelTestSupport.h"
#include "ui/theme/FrameClock.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/MenuPill.h"
#include "ui/controls/PremiumSlider.h"
#include "ui/views/LaneDisclosure.h"
#include "ui/views/LaneLabel.h"
#include "ui/views/PadChip.h"
#include "ui/views/SequencerGridCanvas.h"
#include "ui/views/SequencerLanes.h"
#include "ui/views/SequencerPanel.h"

namespace corvatune::testing {
namespace {

class SequencerPanelTest : public PanelTest {
protected:
    SequencerPanelTest() {
        panel.resize(1240, panel.heightFor(3));
        panel.setFrame(busySnapshot(), Theme::accent(0.5));
    }

    // Lets every animation finish and the panel lay out its final state.
    void settle() {
        time.settle();
        // Time moves first, then a frame goes in, and only then is the size hint read. The resize
        // makes the panel take its settled height, which cellCentre() and the rendering rely on.
        panel.setFrame(busySnapshot(), Theme::accent(0.5));
        panel.resize(1240, panel.sizeHint().height());
    }

    // The middle of grid cell `step` in lane `row`, in the panel's coordinates.
    QPoint cellCentre(int row, int step) const {
        // The columns come from the grid's real width, which the layout decides. Rows are 24 + 5 =
        // 29 apart and 12 is half a row, so lane 1 has its middle 41 below the grid's top.
        const QRect grid = panel.gridCanvas().gridGeometry();
        const StepColumns columns = StepColumns::forWidth(grid.width());
        return {grid.x() + static_cast<int>(columns.x(step) + columns.cellWidth / 2.0), grid.y() + row * 29 + 12};
    }

    SequencerPanel panel{model};
};

// Goes there and back, so the last check proves that folding the lanes restores the first state,
// and not only that unfolding works. The chevron's pi is half a turn.
TEST_F(SequencerPanelTest, ShowsThreeOrFiveLanesAndTheDisclosureSwitchesBetweenThem) {
    struct Expected {
        std::vector<Instrument> lanes;
        int gridHeight;
        QString disclosure;
        double chevronTurn;
    };
    const Expected fewer{{Instrument::kick, Instrument::hat, Instrument::keys}, 82, "Show all 5 lanes", 0.0};
    const Expected all{{Instrument::kick, Instrument::bass, Instrument::snare, Instrument::hat, Instrument::keys},
                       140,
                       "Show fewer",
                       std::numbers::pi};
    const auto check = [this](const Expected& expected, bool showAll) {
        EXPECT_EQ(model.window().showAllLanes(), showAll);
        EXPECT_EQ(panel.shownLanes(), expected.lanes);
        EXPECT_EQ(panel.gridCanvas().gridGeometry().height(), expected.gridHeight);
        EXPECT_EQ(panel.disclosure().text(), expected.disclosure);
        EXPECT_NEAR(panel.disclosure().chevronTurn(FrameClock::now()), expected.chevronTurn, 1e-6);
        EXPECT_EQ(panel.sizeHint().height(), panel.heightFor(static_cast<int>(expected.lanes.size())));
    };
    check(fewer, false);
    click(panel.disclosure());
    settle();
    check(all, true);
    click(panel.disclosure());
    settle();
    check(fewer, false);
    EXPECT_EQ(panel.heightFor(5) - panel.heightFor(3), 58) << "two rows of 24 and their gaps of 5";
}

// Reads the size hint, not the panel's own height, because nothing resizes the panel here. 0.05 s
// is short enough to catch the height between its two ends.
TEST_F(SequencerPanelTest, TheHeightSpringsBetweenTheLaneCountsInsteadOfJumping) {
    const int three = panel.heightFor(3);
    const int five = panel.heightFor(5);
    model.window().setShowAllLanes(true);
    time.advance(0.05);
    panel.setFrame(busySnapshot(), Theme::accent(0.5));
    const int midway = panel.sizeHint().height();
    EXPECT_GT(midway, three);
    EXPECT_LT(midway, five);
}

TEST_F(SequencerPanelTest, AMuteButtonMutesItsLaneHidesItsHitsAndTurnsActive) {
    LaneLabel& kick = panel.laneLabel(Instrument::kick);
    // One point serves all three renderings: muting does not change the number of lanes, so the
    // cell stays where it is.
    const QPoint hit = cellCentre(0, 0);  // the busy frame's kick on the downbeat
    EXPECT_GT(qRed(uitest::renderOn(panel).pixel(hit)), 150);
    // The tooltip names what the next click does, so it is the opposite of the current state.
    EXPECT_EQ(kick.muteButton().toolTip(), "Mute Kick");

    click(kick.muteButton());
    settle();
    EXPECT_TRUE(model.music().muted().contains(Instrument::kick));
    EXPECT_TRUE(kick.muteButton().style().active);
    EXPECT_EQ(kick.muteButton().style().systemName, "speaker.slash.fill");
    EXPECT_EQ(kick.muteButton().toolTip(), "Unmute Kick");
    EXPECT_LT(qRed(uitest::renderOn(panel).pixel(hit)), 60) << "the hit is gone, the dim cell stays";
    EXPECT_FALSE(model.music().muted().contains(Instrument::hat)) << "only that lane";

    click(kick.muteButton());
    settle();
    EXPECT_FALSE(model.music().muted().contains(Instrument::kick));
    EXPECT_EQ(kick.muteButton().style().systemName, "speaker.wave.2.fill");
    EXPECT_GT(qRed(uitest::renderOn(panel).pixel(hit)), 150);
}

TEST(LaneLabelLook, DotAndNameFollowTheFlashUnlessMuted) {
    struct Case {
        double mutedAmount;
        double flash;
        double dot;
        double glow;
        QColor name;
    };
    const std::vector<Case> cases{
        {0.0, 0.0, 0.35, 0.0, Theme::text},
        {0.0, 0.5, 0.675, 0.45, Theme::text},
        {0.0, 3.0, 1.0, 0.9, Theme::text},  // a flash above 1 counts as 1
        {1.0, 1.0, 0.18, 0.0, Theme::text3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "muted " << c.mutedAmount << " flash " << c.flash);
        const LaneLabel::Look look = LaneLabel::lookFor(c.mutedAmount, c.flash);
        EXPECT_NEAR(look.dotOpacity, c.dot, 1e-9);
        EXPECT_NEAR(look.glowOpacity, c.glow, 1e-9);
        EXPECT_EQ(look.nameColor.rgba(), c.name.rgba());
    }
}

// The pad is in neither list of lanes above; its mute is the chip itself, and a second click takes
// it back.
TEST_F(SequencerPanelTest, ThePadChipShowsTheChordAndMutesThePad) {
    EXPECT_EQ(panel.padChip().chord(), "Am");
    click(panel.padChip());
    EXPECT_TRUE(model.music().muted().contains(Instrument::pad));
    click(panel.padChip());
    EXPECT_FALSE(model.music().muted().contains(Instrument::pad));
}

// The index in the key menu is the stored root itself, while the scale is stored by its name.
TEST_F(SequencerPanelTest, KeyAndScaleMenusWriteAndPersistTheModelAndFollowIt) {
    panel.keyPill().makeMenu()->actions().at(1)->trigger();
    EXPECT_EQ(model.music().rootPC(), 1);
    EXPECT_EQ(stored("rootPC"), "1");
    panel.scalePill().makeMenu()->actions().at(2)->trigger();
    EXPECT_EQ(model.music().scale(), Scale::dorian);
    EXPECT_EQ(stored("scale"), "Dorian");

    // Now the other way round: set on the model, the values show in both pills without a new
    // frame.
    model.music().setRootPC(4);
    model.music().setScale(Scale::phrygian);
    EXPECT_EQ(panel.keyPill().selection(), 4);
    EXPECT_EQ(panel.scalePill().selection(), 3);
}

TEST_F(SequencerPanelTest, SensitivityShowsOneDecimalAndTheSliderWritesTheModel) {
    EXPECT_EQ(panel.sensitivityText(), QString::fromUtf8("1.5\u00D7"));
    model.music().setSensitivity(3.0);
    EXPECT_EQ(panel.sensitivityText(), QString::fromUtf8("3.0\u00D7"));
    EXPECT_DOUBLE_EQ(panel.sensitivitySlider().value(), 3.0);

    // x = 0 is the left end of the slider and gives its lowest value, 0.5.
    pressAndRelease(panel.sensitivitySlider(), QPointF(0.0, 10.0));
    EXPECT_DOUBLE_EQ(model.music().sensitivity(), 0.5);
    EXPECT_EQ(panel.sensitivityText(), QString::fromUtf8("0.5\u00D7"));
    EXPECT_EQ(stored("sensitivity"), "0.5");
}

TEST_F(SequencerPanelTest, TheBarNumberShowsWhetherOrNotTheMusicPlays) {
    EXPECT_FALSE(model.session().isPlaying());
    EXPECT_EQ(panel.barText(), QString::fromUtf8("Bar 7 \u00B7 sampled every 16th note"));
    // A default snapshot reads as bar 1, not bar 0.
    panel.setFrame(LiveSnapshot(), Theme::accent(0.0));
    EXPECT_EQ(panel.barText(), QString::fromUtf8("Bar 1 \u00B7 sampled every 16th note"));
}

}  // namespace
}  // namespace corvatune::testing
