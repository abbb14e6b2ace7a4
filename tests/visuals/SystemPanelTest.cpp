// The system panel: which roles it draws the cores with, the tiles' texts, the core map's groups
// and captions on different machines, the bars and the sparkline.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "SampleSnapshots.h"
#include "ui/theme/Theme.h"
#include "ui/views/CoreBars.h"
#include "ui/views/CoreMap.h"
#include "ui/views/MetricTile.h"
#include "ui/views/Sparkline.h"
#include "ui/views/SystemPanel.h"

namespace corvatune {
namespace {

using visualstest::busySnapshot;
using visualstest::mixedRoles;

// The expected numbers below depend on this size. The core map is 32 narrower than the panel, so
// it is 286 wide, a figure some layout tests use directly.
const QSize kPanel(318, 430);

// The largest difference among red, green and blue. Alpha is ignored, which suits the opaque
// images it is used on.
int channelDistance(QRgb p, const QColor& c) {
    return std::max({std::abs(qRed(p) - c.red()), std::abs(qGreen(p) - c.green()), std::abs(qBlue(p) - c.blue())});
}

// Looks for light, nearly neutral pixels such as text. The right and bottom ends are left out, and
// the area must lie inside the image because pixels are read without a bounds check.
bool hasInk(const QImage& image, const QRectF& area, int threshold) {
    for (int y = static_cast<int>(area.top()); y < static_cast<int>(area.bottom()); ++y) {
        for (int x = static_cast<int>(area.left()); x < static_cast<int>(area.right()); ++x) {
            const QRgb p = image.pixel(x, y);
            // Taking the weakest channel keeps coloured fills from counting as text: the test
            // accent (40, 90, 255) yields only 40, below the threshold of 60 used here.
            if (std::min({qRed(p), qGreen(p), qBlue(p)}) > threshold) return true;
        }
    }
    return false;
}

// --- Roles and texts ---------------------------------------------------------------------------

TEST(SystemPanelTexts, CaptionAndLegendFollowTheKindsOfCores) {
    // The split "8P + 4E" and the keyboard legend need both kinds of core. A machine with only one
    // kind, whichever it is, gets the plain count and the other legend.
    const struct {
        CoreRoles roles;
        std::size_t cores;
        const char* caption;
        const char* legend;
    } cases[] = {{mixedRoles(4, 8), 12, "8P + 4E cores", "low to high, like a keyboard"},
                 {mixedRoles(0, 2), 2, "2 cores", "each plays a key"},
                 {mixedRoles(4, 0), 4, "4 cores", "each plays a key"},  // only efficiency cores: all melody
                 {mixedRoles(0, 20), 20, "20 cores", "each plays a key"}};
    for (const auto& c : cases) {
        EXPECT_EQ(SystemPanel::cpuCaption(c.roles, c.cores), QString(c.caption));
        EXPECT_EQ(SystemPanel::legend(c.roles), QString(c.legend));
    }
}

TEST(SystemPanelTexts, UsesTheMachinesRolesOnlyWhenTheCoreCountMatches) {
    const CoreRoles detected = mixedRoles(4, 8);
    EXPECT_EQ(SystemPanel::rolesFor(12, detected), detected);
    // Six cores do not match the twelve detected, so the detected roles are dropped as a whole and
    // the six all become melody cores. Keeping them would refer to indices the snapshot lacks.
    const CoreRoles other = SystemPanel::rolesFor(6, detected);
    EXPECT_EQ(other.melodyCores, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(other.bassCores.empty());
    EXPECT_TRUE(SystemPanel::rolesFor(0, detected).melodyCores.empty());
}

TEST(SystemPanelTexts, AFleetsBarsAreFoundUnderThePointerForTheirNames) {
    const QRectF map = SystemPanel::layout(QSizeF(kPanel)).coreMap;
    // Only the height is used further down; each bar supplies its own x.
    const QPointF inside(0, map.center().y());
    struct Case {
        const char* name;
        CoreRoles roles;
        int bars;
    };
    const Case cases[] = {
        {"one row of equal machines", CoreRoles(CoreTopology::allPerformance(3)), 3},
        {"smaller machines grouped at the left", mixedRoles(4, 8), 12},
    };
    for (const Case& c : cases) {
        SystemPanel::Inputs inputs{busySnapshot(c.bars), {}, Theme::accent(0.3), c.roles, {}};
        const auto layout = CoreMap::layout(map.width(), c.roles, static_cast<std::size_t>(c.bars));
        std::vector<CoreMap::Group> groups = layout.groups;
        // A single kind of core yields no groups. One group over the full map width takes their
        // place, so the same loop checks both cases. Its three cores match the three bars of the
        // first case.
        if (groups.empty()) groups.push_back({{}, {}, 0, map.width(), {0, 1, 2}});
        for (const CoreMap::Group& group : groups) {
            // Dividing the group evenly spreads its gaps over the slots, so a slot's centre is
            // slightly off the bar's centre but still on the bar. For four bars of 18.5 with gaps
            // of 5, the group is 89 wide, a slot is 22.25, and the first centre is 11.125, inside
            // the bar from 0 to 18.5.
            const double slot = group.width / static_cast<double>(group.cores.size());
            for (std::size_t k = 0; k < group.cores.size(); ++k) {
                const QPointF point(map.left() + group.x + slot * (static_cast<double>(k) + 0.5), inside.y());
                // The result is a core's index, not its place in the group: the first slot of the
                // melody group in the 4 + 8 case is core 4.
                EXPECT_EQ(SystemPanel::barAt(QSizeF(kPanel), inputs, point), group.cores[k]) << c.name << " slot " << k;
            }
        }
        // A point 20 above the map belongs to no bar and gives -1.
        EXPECT_EQ(SystemPanel::barAt(QSizeF(kPanel), inputs, QPointF(map.left() + 5, map.top() - 20)), -1) << c.name;
    }
    // The third argument switches the wording from cores to voices.
    EXPECT_EQ(SystemPanel::cpuCaption(CoreRoles(CoreTopology::allPerformance(3)), 3, true), QStringLiteral("3 voices"));
}

TEST(SystemPanelTexts, MemoryTileShowsRoundedPercentAndGigabytes) {
    SystemPanel::Inputs inputs{busySnapshot(12), {}, Theme::accent(0.3), mixedRoles(4, 8)};
    const MetricTile memory = SystemPanel::memoryTile(inputs);
    EXPECT_EQ(memory.title, "Memory");
    // 10 of 16 GB is 0.625, or 62.5%, and the half rounds up to 63.
    EXPECT_EQ(MetricTile::percentText(memory.value), "63");
    EXPECT_EQ(memory.caption, "10.0 of 16 GB");
    EXPECT_EQ(memory.tint, inputs.accent.b);
    const MetricTile cpu = SystemPanel::cpuTile(inputs);
    EXPECT_EQ(cpu.title, "CPU");
    EXPECT_EQ(MetricTile::percentText(cpu.value), "52");
    EXPECT_EQ(cpu.tint, inputs.accent.a);
}

TEST(SystemPanelTexts, PercentRoundsHalvesAwayFromZeroAndSurvivesBadFigures) {
    const struct {
        double value;
        // The halves are exercised on both sides of zero: 0.5% becomes 1 and -0.5% becomes -1,
        // while 0.49% becomes 0. NaN and infinity have no percentage to show and become 0.
        const char* text;
    } cases[] = {{0.625, "63"}, {0.005, "1"}, {0.0049, "0"}, {1.0, "100"}, {0.0, "0"}, {-0.005, "-1"},
                 {std::numeric_limits<double>::quiet_NaN(), "0"}, {std::numeric_limits<double>::infinity(), "0"}};
    for (const auto& c : cases) EXPECT_EQ(MetricTile::percentText(c.value), QString(c.text)) << c.value;
}

// --- Core map -----------------------------------------------------------------------------------

TEST(CoreMap, PickTakesValuesByIndexAndZeroBeyondTheEnd) {
    const double values[] = {0.1, 0.2, 0.3, 0.4};
    // The result follows the order of the indices, not of the values. Index 7 lies past the four
    // values and gives 0.0 while keeping its place, so the result stays as long as the index list.
    const int indices[] = {3, 1, 7};
    EXPECT_EQ(CoreMap::pick(indices, values), (std::vector<double>{0.4, 0.2, 0.0}));
    EXPECT_TRUE(CoreMap::pick({}, values).empty());
}

TEST(CoreMap, GapIsFiveUpToSixteenCoresAndThreeBeyond) {
    EXPECT_EQ(CoreMap::gapFor(1), 5);
    EXPECT_EQ(CoreMap::gapFor(16), 5);
    EXPECT_EQ(CoreMap::gapFor(17), 3);
    EXPECT_EQ(CoreMap::gapFor(20), 3);
}

TEST(CoreMap, EfficiencyCoresFormANarrowGroupLeftOfTheMelodyCores) {
    const double width = kPanel.width() - 32;  // the map inside the panel's padding
    const auto layout = CoreMap::layout(width, mixedRoles(4, 8), 12);
    EXPECT_EQ(layout.gap, 5);
    // Twelve bars in two groups have ten inner gaps, three on the left and seven on the right,
    // plus 14 between the groups. That leaves (286 - 14 - 50) / 12 = 18.5 for each bar.
    const double bar = (width - 14 - 5 * 10) / 12;
    EXPECT_DOUBLE_EQ(layout.barWidth, bar);
    ASSERT_EQ(layout.groups.size(), 2u);
    const auto& e = layout.groups[0];
    const auto& p = layout.groups[1];
    EXPECT_EQ(e.title, "E-cores");
    EXPECT_EQ(e.role, "808");
    EXPECT_EQ(e.cores, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_DOUBLE_EQ(e.x, 0);
    EXPECT_DOUBLE_EQ(e.width, 4 * bar + 3 * 5);
    EXPECT_EQ(p.title, "P-cores");
    EXPECT_EQ(p.role, "melody");
    EXPECT_EQ(p.cores, (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_DOUBLE_EQ(p.x, e.width + 14);
    // The two groups use up the map exactly: 89 for the first, 14 between, and 183 for the second
    // make 286.
    EXPECT_DOUBLE_EQ(p.x + p.width, width);
    // Inside each group the bars take the same width as they would in one row.
    EXPECT_NEAR((p.width - 7 * 5) / 8, bar, 1e-9);
}

TEST(CoreMap, ANarrowGroupShowsItsShortTitle) {
    const CoreRoles roles = mixedRoles(2, 18);  // 20 cores: gap 3, two efficiency bars only
    // By the same sum as above, a bar is (286 - 14 - 18 * 3) / 20 = 10.9 wide, and the left group
    // is 2 * 10.9 + 3 = 24.8.
    const auto narrow = CoreMap::layout(286, roles, 20);
    EXPECT_EQ(narrow.gap, 3);
    ASSERT_EQ(narrow.groups.size(), 2u);
    // Confirms that the full caption really does not fit, so the short title that follows has that
    // cause.
    EXPECT_LT(narrow.groups[0].width, CoreMap::captionWidth("E-cores", "808"));
    EXPECT_EQ(narrow.groups[0].title, "E");
    EXPECT_EQ(narrow.groups[1].title, "P-cores");
    // With room to spare the long title returns.
    EXPECT_EQ(CoreMap::layout(2000, roles, 20).groups[0].title, "E-cores");
}

TEST(CoreMap, OneKindOfCoreIsASingleRowWithoutGroups) {
    // The counts lie on both sides of the limit of 16, so both gap sizes occur. An empty group
    // list is how the layout reports a single row, and code that walks the groups has to allow for
    // it.
    for (std::size_t cores : {2u, 8u, 20u}) {
        const auto layout = CoreMap::layout(286, mixedRoles(0, static_cast<int>(cores)), cores);
        EXPECT_TRUE(layout.groups.empty());
        EXPECT_EQ(layout.gap, cores <= 16 ? 5 : 3);
    }
}

// The panel as drawn: the bass group's bars are filled in the bass colour, the melody bars in
// the accent, and note names sit under melody bars wide enough for them.
class SystemPanelRender : public ::testing::Test {
protected:
    // Draws the panel without showing a window. Loads, flashes and accent are fixed so that a
    // pixel's colour depends on the bar's role and not on the varied sample values.
    QImage render(const CoreRoles& detected, std::size_t cores, const Theme::Accent& accent) {
        SystemPanel panel(nullptr, detected);
        panel.resize(kPanel);
        LiveSnapshot snap = busySnapshot(cores);
        // Half load gives each bar a fill tall enough to sample near its bottom.
        std::fill(snap.metrics.cores.begin(), snap.metrics.cores.end(), 0.5);
        // A flash would wash the track with white and shift the sampled colours, so the one that
        // busySnapshot sets on the last core is cleared.
        std::fill(snap.coreFlash.begin(), snap.coreFlash.end(), 0.0);
        snap.flash[1] = 0;
        panel.setFrame(snap, visualstest::noteNames(cores), accent);
        QImage image(kPanel, QImage::Format_RGB32);
        image.fill(Qt::black);
        // Leaving out the window background flag keeps the black fill behind whatever the panel
        // draws.
        panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // The centre of bar `index` of a row starting at `left`, just above the bottom of its fill,
    // where the fill shows its bottom colour.
    static QPoint barBottom(const QRectF& map, double left, double bar, double gap, int index) {
        // The strip of kLabelHeight at the bottom of the map is kept for names, so the bars end
        // above it.
        const double trackBottom = map.bottom() - CoreBars::kLabelHeight;
        // `index` counts within the row that starts at `left`, not over all cores. With bars of
        // 18.5 and gaps of 5, bar 1 has its centre at 23.5 + 9.25 = 32.75 from the row's start.
        return QPointF(map.left() + left + (bar + gap) * index + bar / 2, trackBottom - 3).toPoint();
    }

    // Both colours have a weakest channel of 40, so hasInk with a threshold of 60 does not take
    // them for text.
    const Theme::Accent accent_{QColor(40, 90, 255), QColor(40, 230, 240)};
};

TEST_F(SystemPanelRender, EightPerformanceAndFourEfficiencyCoresDrawTwoColouredGroups) {
    const QImage image = render(mixedRoles(4, 8), 12, accent_);
    const QRectF map = SystemPanel::layout(QSizeF(kPanel)).coreMap;
    const auto layout = CoreMap::layout(map.width(), mixedRoles(4, 8), 12);
    const double bar = layout.barWidth;
    for (int i = 0; i < 4; ++i) {
        EXPECT_LE(channelDistance(image.pixel(barBottom(map, 0, bar, 5, i)), Theme::bass), 12) << "E bar " << i;
    }
    // The melody row starts after the bass group and the space between them, so its bars are
    // counted from this offset.
    const double melodyLeft = layout.groups[1].x;
    for (int i = 0; i < 8; ++i) {
        EXPECT_LE(channelDistance(image.pixel(barBottom(map, melodyLeft, bar, 5, i)), accent_.a), 12) << "P bar " << i;
    }
    // Names under the melody bars (18.5 wide), none under the bass bars.
    const double labelTop = map.bottom() - CoreBars::kLabelHeight;
    EXPECT_TRUE(hasInk(image, QRectF(map.left() + melodyLeft, labelTop, bar, 16), 60));
    // Covers the full width of the bass group, gaps included, so a name under any of its bars
    // would be found.
    EXPECT_FALSE(hasInk(image, QRectF(map.left(), labelTop, layout.groups[0].width, 16), 60));
}

TEST_F(SystemPanelRender, ASnapshotFromAnotherMachineDrawsOneRowOfMelodyCores) {
    // The machine has 8P + 4E, but the snapshot has 6 cores: every core plays a key.
    const QImage image = render(mixedRoles(4, 8), 6, accent_);
    const QRectF map = SystemPanel::layout(QSizeF(kPanel)).coreMap;
    // One row of six bars has five gaps and no space between groups: (286 - 25) / 6 = 43.5.
    const double bar = (map.width() - 5 * 5) / 6;
    for (int i = 0; i < 6; ++i) {
        EXPECT_LE(channelDistance(image.pixel(barBottom(map, 0, bar, 5, i)), accent_.a), 12) << "bar " << i;
    }
    EXPECT_TRUE(hasInk(image, QRectF(map.left(), map.bottom() - 16, bar, 16), 60));
}

TEST_F(SystemPanelRender, TwentyCoresLeaveNoRoomForNames) {
    const QImage image = render(mixedRoles(0, 20), 20, accent_);
    const QRectF map = SystemPanel::layout(QSizeF(kPanel)).coreMap;
    // Checks the premise first: (286 - 57) / 20 = 11.45 is below the width a bar needs for a name.
    // If the panel grew, this line would fail and explain a failure of the next.
    EXPECT_LT((map.width() - 3 * 19) / 20, CoreBars::kMinimumLabelledWidth);
    EXPECT_FALSE(hasInk(image, QRectF(map.left(), map.bottom() - 16, map.width(), 16), 60));
}

// Squeezed far below any size the window allows, the panel lays out no part with a negative size
// and still draws without a fault.
TEST(SystemPanelSqueezed, TinySizesLayOutNoNegativePartAndDrawWithoutFault) {
    // Besides nearly empty sizes, the list squeezes one direction at a time: full width with
    // little height, and full height with little width.
    for (const QSize size : {QSize(0, 0), QSize(1, 1), QSize(40, 30), QSize(318, 60), QSize(60, 430)}) {
        SCOPED_TRACE(::testing::PrintToString(std::pair(size.width(), size.height())));
        const SystemPanel::Layout at = SystemPanel::layout(QSizeF(size));
        for (const QRectF& part : {at.title, at.cpuTile, at.memoryTile, at.coresHeader, at.coreMap}) {
            EXPECT_GE(part.width(), 0);
            EXPECT_GE(part.height(), 0);
        }
        SystemPanel panel(nullptr, mixedRoles(4, 8));
        panel.resize(size);
        const LiveSnapshot snap = busySnapshot(12);
        // Only three names for twelve cores, so drawing also has to cope with cores that have no
        // name.
        panel.setFrame(snap, visualstest::noteNames(3), Theme::accent(snap.load));
        // A QImage of zero size is null and cannot be painted on, so the smallest image is 1 by 1
        // even for the empty panel.
        QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        // No pixels are checked afterwards; the drawing only has to run to its end.
        panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}

// --- Core bars ------------------------------------------------------------------------------------

TEST(CoreBars, AnIdleCoreShowsARoundCapAndOnlyAFlashingCoreADot) {
    // Both cores are idle and differ only in their flash, so any difference between the two bars
    // comes from the flash.
    const double loads[] = {0.0, 0.0};
    const double flashes[] = {0.0, 1.0};
    const CoreBars bars{loads, flashes, {}, {QColor(255, 0, 0), QColor(255, 0, 0)}, 10};
    const QRectF rect(0, 0, 30, 100);  // bars 10 wide; track 84 high
    // At zero load the fill is still as tall as the bar is wide. In a track of 84, a cap of 10
    // starts at 74.
    EXPECT_EQ(bars.fillRect(rect, 0), QRectF(0, 74, 10, 10));
    EXPECT_EQ(bars.fillRect(rect, 1), QRectF(20, 74, 10, 10));

    QImage image(30, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    bars.paint(painter, rect);
    painter.end();
    EXPECT_LE(channelDistance(image.pixel(5, 79), QColor(255, 0, 0)), 2);  // the cap
    // Taken 6 above the cap's top at 74, in the bar that does not flash. The same height in the
    // other bar should hit its dot.
    const QRgb unflashedAboveCap = image.pixel(5, 68);
    const QRgb dot = image.pixel(25, 68);  // 6 above the fill
    // Green tells the two apart, because the red fill has none and a white dot has it in full.
    EXPECT_LT(qGreen(unflashedAboveCap), 30);  // just the faint track
    EXPECT_GT(qGreen(dot), 240);
    // The flash also washes the whole track white.
    EXPECT_GT(qGreen(image.pixel(25, 20)), qGreen(image.pixel(5, 20)) + 80);
}

TEST(CoreBars, FullLoadFillsTheTrackAndMissingFlashesCountAsZero) {
    const double loads[] = {1.5, 0.5};
    const CoreBars bars{loads, {}, {}, {Qt::red, Qt::blue}, 4};
    const QRectF rect(0, 0, 44, 116);  // bars 20 wide; track 100 high
    // The load of 1.5 is held at 1, so the fill is exactly the track's 100 and does not run out
    // above it. The load of 0.5 fills 50, from the middle down.
    EXPECT_EQ(bars.fillRect(rect, 0), QRectF(0, 0, 20, 100));
    EXPECT_EQ(bars.fillRect(rect, 1), QRectF(24, 50, 20, 50));
    // The flash list is empty, and reading past its end gives 0.
    EXPECT_EQ(bars.flash(1), 0.0);
    EXPECT_FALSE(bars.showsLabel(rect, 0));  // no names given
}

// --- Sparkline -------------------------------------------------------------------------------

TEST(Sparkline, OneValueDrawsNothing) {
    // Starting from full transparency, any drawing shows up as alpha, whatever its colour.
    QImage image(100, 26, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const float one[] = {0.5f};
    Sparkline::paint(painter, QRectF(0, 0, 100, 26), one, Qt::red);
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        // ASSERT stops at the first painted pixel instead of reporting thousands of them.
        for (int x = 0; x < image.width(); ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
    }
}

TEST(Sparkline, SpansTheWidthWithTheNewestValueMarkedAtTheRight) {
    std::array<float, 60> values{};
    // Rises evenly from 0 to exactly 1 at index 59, so the line runs from the lower left to the
    // upper right corner.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) / 59.0f;
    const QRectF rect(10, 5, 120, 26);
    // One unit is kept free above and below, so values spread over 24 of the 26 units: 0 lies at y
    // = 30 and 1 at y = 6.
    EXPECT_EQ(Sparkline::point(rect, values, 0), QPointF(10, 5 + 25));  // 0: 1 above the bottom
    EXPECT_EQ(Sparkline::point(rect, values, 59), QPointF(130, 5 + 1));  // 1: 1 below the top

    QImage image(140, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    Sparkline::paint(painter, rect, values, QColor(255, 0, 0));
    painter.end();
    const QRgb dot = image.pixel(129, 6);
    // The weakest channel must be high, which rules out the red line itself and leaves only the
    // white dot.
    EXPECT_GT(std::min({qRed(dot), qGreen(dot), qBlue(dot)}), 200);  // white dot on the newest value
    // Value 30 is 30/59, about 0.51, and lies near x = 71, so x = 70 is on the line at nearly the
    // same height.
    EXPECT_GT(qRed(image.pixel(70, static_cast<int>(Sparkline::point(rect, values, 30).y()))), 150);  // the line
    // At x = 20 the line is still near the bottom, at about y = 28, so y = 8 is well clear of it.
    EXPECT_LT(qRed(image.pixel(20, 8)), 10);  // above the line nothing
}

}  // namespace
}  // namespace corvatune
