/*
 * Tests the functions that turn player state into what the views show: tempo and percent figures,
 * the subtitle, legend styles, hint opacities, the status line and the note name of each core.
 * They are called directly with plain values, so no widget, clock or application object is
 * involved. Most tests run a table of cases that puts values on both sides of a rounding step or
 * threshold, or sets two conditions at once to show which one wins.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sensing/CoreRoles.h"
#include "sensing/CoreTopology.h"
#include "ui/theme/Theme.h"
#include "ui/views/PlayerTexts.h"

namespace corvatune {
namespace {

const QString kDash = QStringLiteral("\u2014");

TEST(PlayerTexts, TempoFigureShowsTheRoundedTempoOnlyWhilePlayingWithATempo) {
    struct Case {
        const char* name;
        bool playing;
        double bpm;
        QString expected;
    };
    const Case cases[] = {
        {"stopped with a tempo", false, 112.0, kDash},
        {"playing before any tempo", true, 0.0, kDash},
        {"playing with a broken tempo", true, std::numeric_limits<double>::quiet_NaN(), kDash},
        {"a half rounds away from zero", true, 99.5, "100"},
        {"just under a half rounds down", true, 112.49, "112"},
    };
    for (const Case& c : cases) {
        // Adds the row's name to any failure inside the loop, since the expectation alone would
        // not tell which case broke.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tempoFigure(c.playing, c.bpm), c.expected);
    }
}

TEST(PlayerTexts, PercentFigureRoundsToWholePercent) {
    EXPECT_EQ(percentFigure(0.5), "50%");
    EXPECT_EQ(percentFigure(0.0), "0%");
    // 0.125 is exact in binary, so this is a true half: 12.5 rounds up to 13.
    EXPECT_EQ(percentFigure(0.125), "13%");
    EXPECT_EQ(percentFigure(1.0), "100%");
}

TEST(PlayerTexts, SubtitleNamesRootAndScaleAndSaysWhereTheMusicComesFrom) {
    EXPECT_EQ(heroSubtitle(1, Scale::dorian), QStringLiteral("C\u266F \u00B7 Dorian \u00B7 generated from your computer"));
    EXPECT_EQ(heroSubtitle(9, Scale::minorPent),
              QStringLiteral("A \u00B7 Minor Pentatonic \u00B7 generated from your computer"));
    // -11 plus 12 is 1, the same root as C sharp, so a negative root must not index outside the
    // note names.
    EXPECT_TRUE(heroSubtitle(-11, Scale::phrygian).startsWith(QStringLiteral("C\u266F ")));  // reduced into 0…11
    // A third argument replaces the default closing phrase and leaves the key in front unchanged.
    EXPECT_EQ(heroSubtitle(9, Scale::minorPent, QStringLiteral("generated from 3 machines")),
              QStringLiteral("A \u00B7 Minor Pentatonic \u00B7 generated from 3 machines"));
}

TEST(PlayerTexts, LegendEntryDimsWhenMutedAndBrightensWithTheFlash) {
    QColor mutedLabel = Theme::text3;
    // The muted label keeps the dim colour and scales its existing alpha by 0.6, rather than
    // setting the alpha to 0.6.
    mutedLabel.setAlphaF(Theme::text3.alphaF() * 0.6f);
    struct Case {
        const char* name;
        bool muted;
        double flash;
        double dot;
        QColor label;
    };
    // Dot and label follow different rules. At a flash of 0.15 the dot has already risen to 0.25 +
    // 0.75 * 0.15 = 0.3625, while the label brightens only above 0.15. A flash of 2.5 counts as 1,
    // so the opacity cannot pass 1.
    const Case cases[] = {
        {"muted ignores a full flash", true, 1.0, 0.15, mutedLabel},
        {"unflashed", false, 0.0, 0.25, Theme::text3},
        {"flash at the threshold stays dim", false, 0.15, 0.25 + 0.75 * 0.15, Theme::text3},
        {"flash past the threshold", false, 0.16, 0.25 + 0.75 * 0.16, Theme::text},
        {"flash above one clamps", false, 2.5, 1.0, Theme::text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LegendEntryStyle style = legendEntryStyle(c.muted, c.flash);
        EXPECT_NEAR(style.dotOpacity, c.dot, 1e-9);
        // Comparing packed 8-bit values ignores tiny differences in how the fractional alpha was
        // computed.
        EXPECT_EQ(style.labelColor.rgba(), c.label.rgba());
    }
}

TEST(PlayerTexts, OnlyTheHintOfTheMomentShows) {
    struct Case {
        const char* name;
        bool playing;
        bool idle;
        double play;
        double idleHint;
    };
    // All four combinations are listed. Being stopped outranks being idle, so at most one hint
    // shows, and playing with activity shows none.
    const Case cases[] = {
        {"stopped", false, false, 1, 0},
        {"stopped while idle", false, true, 1, 0},
        {"playing", true, false, 0, 0},
        {"playing and idle", true, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HintOpacities hints = hintOpacities(c.playing, c.idle);
        EXPECT_EQ(hints.play, c.play);
        EXPECT_EQ(hints.idle, c.idleHint);
    }
}

TEST(PlayerTexts, NowPlayingStatus) {
    LiveSnapshot idle;
    idle.idle = true;
    idle.chord = "Am";
    LiveSnapshot busy;
    busy.chord = "F";
    EXPECT_EQ(nowPlayingStatus(false, 9, busy), "Paused");
    // Paused is decided before idleness: the idle text appears only while playing, and the chord
    // only when playing and not idle.
    EXPECT_EQ(nowPlayingStatus(false, 9, idle), "Paused");
    EXPECT_EQ(nowPlayingStatus(true, 9, idle), "Idle \u00B7 waiting for activity");
    EXPECT_EQ(nowPlayingStatus(true, 9, busy), "Key of A \u00B7 F");
    EXPECT_EQ(nowPlayingStatus(true, 1, busy), "Key of C\u266F \u00B7 F");
}

TEST(PlayerTextsCoreNames, OneLabelPerCoreFromItsMelodyKey) {
    // A fixed topology of four performance cores keeps the expected names independent of the
    // computer running the test.
    const CoreRoles machine(CoreTopology::allPerformance(4));
    // Four labels match the machine's core count and use its own roles: A3, D4, A4, D5. Eight do
    // not match, so the labels run up the scale one step per core, and those four notes sit at
    // steps 0, 2, 5 and 7 of that run.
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
        EXPECT_EQ(coreNoteNames(machine, c.root, c.scale, c.count), c.names) << c.root << " " << c.count;
    }
}

TEST(PlayerTextsCoreNames, ACountOtherThanTheMachinesLabelsEveryCoreAsAMelodyCore) {
    // The roles come from whatever computer runs the test, so only the number of labels and their
    // being non-empty can be checked.
    const CoreRoles& detected = CoreRoles::detected();
    const std::size_t machine = detected.keyOfCore.size();
    // Three more than the real count can never equal it, so the mismatch is certain on any
    // computer.
    const std::vector<std::string> names = coreNoteNames(detected, 9, Scale::minorPent, machine + 3);
    ASSERT_EQ(names.size(), machine + 3);
    for (const std::string& name : names) EXPECT_FALSE(name.empty());
}

}  // namespace
}  // namespace corvatune
