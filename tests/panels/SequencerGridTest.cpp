/*
 * Paints the sequencer grid into an offscreen image over black and checks single pixels of it.
 * GridImage does the drawing once, in its constructor, and then hands out colours, so a test
 * builds one image per state and compares them. On black an untouched pixel reads 0 and a dim cell
 * reads its opacity times 255, which is what grey() computes. Hits get a range instead of an exact
 * value, through expectHitBody(). The first two tests check the column and lane arithmetic that
 * the pixel positions rest on.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <vector>

#include "PanelSnapshots.h"
#include "ui/theme/Theme.h"
#include "ui/views/InstrumentColors.h"
#include "ui/views/SequencerGridPainter.h"
#include "ui/views/SequencerLanes.h"

namespace corvatune::testing {
namespace {

constexpr double kRowHeight = 24.0;
constexpr double kRowGap = 5.0;
// 16 cells of 20, 15 gaps of 4 and 8 more before steps 4, 8 and 12: 320 + 60 + 24 = 404. Another
// width would move the pixel positions written out in the tests.
constexpr int kWidth = 404;  // cells 20 wide
constexpr int kMargin = 12;  // room for the overhang

// The grid drawn over black with room around it; pixel (x, y) of the grid is at (x + kMargin, y + kMargin).
class GridImage {
public:
    // The initialisers depend on the order of the members below: lanes_ gives height_, and height_
    // gives the size of image_. Three lanes make an image 82 + 2 * 12 = 106 pixels high.
    GridImage(bool showAll, const LiveSnapshot& snap, bool playing, std::set<Instrument> muted = {})
        : muted_(std::move(muted)),
          lanes_(visibleLanes(showAll)),
          height_(laneBlockHeight(static_cast<int>(lanes_.size()), kRowHeight, kRowGap)),
          image_(kWidth + 2 * kMargin, static_cast<int>(height_) + 2 * kMargin, QImage::Format_ARGB32) {
        image_.fill(Qt::black);
        // The painter ends with the constructor, so the image is complete before a pixel is read,
        // and the caller may change `snap` afterwards.
        QPainter painter(&image_);
        painter.translate(kMargin, kMargin);
        SequencerGridPainter grid;
        grid.paint(painter, QSizeF(kWidth, height_), {lanes_, &snap.grid, snap.step, playing, &muted_, kRowHeight, kRowGap});
    }

    // The cast drops the fraction, towards zero, before the margin is added. Negative coordinates
    // reach the overhang: y = -3 reads image row 9.
    QColor at(double x, double y) const { return image_.pixelColor(static_cast<int>(x) + kMargin, static_cast<int>(y) + kMargin); }
    // The middle of cell `step` in row `row`, nudged by (dx, dy).
    QColor cell(int row, int step, double dx = 0.0, double dy = 0.0) const {
        const StepColumns columns = StepColumns::forWidth(kWidth);
        // Rows repeat every 24 + 5 = 29 pixels. Row 1, step 5 has its middle at x = 128 + 10 = 138
        // and y = 29 + 12 = 41.
        return at(columns.x(step) + columns.cellWidth / 2.0 + dx, (kRowHeight + kRowGap) * row + kRowHeight / 2.0 + dy);
    }
    double height() const { return height_; }

private:
    std::set<Instrument> muted_;
    std::span<const Instrument> lanes_;
    double height_;
    QImage image_;
};

// Rounds to the nearest: 0.075 gives 19, 0.07 gives 18 and 0.045 gives 11.
int grey(double opacity) { return static_cast<int>(opacity * 255.0 + 0.5); }

// A hit's body at `alpha` lies over its own glow (at most 0.3) and the dim cell, which can only
// brighten it a little.
void expectHitBody(const QColor& actual, const QColor& color, double alpha, const std::string& what) {
    // At alpha 0.875 `under` is 0.05, so a channel of 100 may read from 87 - 4 = 83 to 92 + 4 =
    // 96. The 4 leaves room for rounding and for the light of the dim cell, also in a channel
    // where the colour itself is 0.
    const double under = (1.0 - alpha) * 0.4;
    const auto check = [&](int channel, int value, const char* name) {
        EXPECT_GE(channel, static_cast<int>(value * alpha) - 4) << what << " " << name;
        EXPECT_LE(channel, static_cast<int>(value * (alpha + under)) + 4) << what << " " << name;
    };
    check(actual.red(), color.red(), "red");
    check(actual.green(), color.green(), "green");
    check(actual.blue(), color.blue(), "blue");
}

LiveSnapshot withHit(Instrument instrument, int step, float velocity) {
    LiveSnapshot snap;
    setRow(snap, instrument, {{step, velocity}});
    return snap;
}

// Gaps are 4 wide, and 12 before a beat: cell 3 ends at 92 and cell 4 starts at 104. The gaps
// alone take 84, so a width of 40 leaves less than nothing for the cells and their width is held
// at 0.
TEST(StepColumns, SixteenCellsWithAnExtraGapBeforeEachBeat) {
    const StepColumns columns = StepColumns::forWidth(kWidth);
    EXPECT_DOUBLE_EQ(columns.cellWidth, 20.0);
    const std::vector<double> expected{0, 24, 48, 72, 104, 128, 152, 176, 208, 232, 256, 280, 312, 336, 360, 384};
    for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(columns.x(i), expected[static_cast<std::size_t>(i)]) << "cell " << i;
    EXPECT_DOUBLE_EQ(columns.x(15) + columns.cellWidth, kWidth) << "the last cell ends at the edge";
    EXPECT_DOUBLE_EQ(StepColumns::forWidth(40.0).cellWidth, 0.0) << "too narrow a grid draws empty cells, not negative ones";
}

// The gap stands only between lanes: 3 * 24 + 2 * 5 = 82 and 5 * 24 + 4 * 5 = 140.
TEST(SequencerLanes, ThreeOrFiveLanesInInstrumentOrder) {
    struct Case {
        bool showAll;
        std::vector<Instrument> lanes;
        double height;
    };
    const std::vector<Case> cases{
        {false, {Instrument::kick, Instrument::hat, Instrument::keys}, 82.0},
        {true, {Instrument::kick, Instrument::bass, Instrument::snare, Instrument::hat, Instrument::keys}, 140.0},
    };
    for (const Case& c : cases) {
        const auto lanes = visibleLanes(c.showAll);
        EXPECT_EQ(std::vector<Instrument>(lanes.begin(), lanes.end()), c.lanes);
        EXPECT_DOUBLE_EQ(laneBlockHeight(static_cast<int>(lanes.size()), kRowHeight, kRowGap), c.height);
    }
}

TEST(SequencerGrid, DrawsOneRowOfDimCellsPerLaneBrighterOnTheBeats) {
    for (const bool showAll : {false, true}) {
        SCOPED_TRACE(showAll ? "five lanes" : "three lanes");
        const GridImage grid(showAll, LiveSnapshot(), false);
        const int rows = showAll ? 5 : 3;
        for (int row = 0; row < rows; ++row) {
            EXPECT_EQ(grid.cell(row, 0).red(), grey(0.075)) << "row " << row << " beat";
            EXPECT_EQ(grid.cell(row, 1).red(), grey(0.045)) << "row " << row << " off-beat";
            EXPECT_EQ(grid.cell(row, 4).red(), grey(0.075)) << "row " << row << " beat";
        }
        // x = 30 is inside cell 1 (24 to 44), so it is the row gap (24 to 29) that keeps y = 26
        // black.
        EXPECT_EQ(grid.at(30, kRowHeight + 2).red(), 0) << "the gap between rows stays empty";
        EXPECT_EQ(grid.at(22, 10).red(), 0) << "the gap between cells stays empty";
        EXPECT_EQ(grid.cell(rows, 0).red(), 0) << "no row beyond the last lane";
    }
}

TEST(SequencerGrid, AFullVelocityHitFadesFromOpaqueToThreeQuartersOverItsGlow) {
    const GridImage grid(false, withHit(Instrument::hat, 5, 1.0f), false);
    // Hats are the second of three lanes.
    // Pixel rows 1 and 22 of the 24-high cell sample the gradient at 1.5/24 and 22.5/24.
    expectHitBody(grid.cell(1, 5, 0, -kRowHeight / 2.0 + 1.0), Theme::hat, 1.0 - 0.25 * 1.5 / 24.0, "top of the cell");
    expectHitBody(grid.cell(1, 5, 0, kRowHeight / 2.0 - 2.0), Theme::hat, 1.0 - 0.25 * 22.5 / 24.0, "bottom of the cell");
    // Cell 5 spans 128 to 148 and cell 6 starts at 152, so x = 138 + 12 = 150 meets neither and
    // shows the glow alone.
    const QColor glow = grid.cell(1, 5, 12.0, 0.0);  // in the gap to the right of the cell
    EXPECT_GT(glow.blue(), 8) << "the glow spills past the cell";
    EXPECT_LT(glow.blue(), static_cast<int>(Theme::hat.blue() * 0.3)) << "and stays below its 0.3 opacity";
    EXPECT_EQ(grid.cell(1, 6).red(), grey(0.045)) << "the neighbouring cell is only dim";
}

TEST(SequencerGrid, AWeakHitIsFainterThanAStrongOne) {
    const GridImage weak(false, withHit(Instrument::kick, 0, 0.2f), false);
    const GridImage strong(false, withHit(Instrument::kick, 0, 1.0f), false);
    EXPECT_LT(weak.cell(0, 0).red(), strong.cell(0, 0).red());
    EXPECT_GT(weak.cell(0, 0).red(), grey(0.075)) << "but still shows";
}

TEST(SequencerGrid, HitsOfHiddenLanesAreNotDrawn) {
    const GridImage fewer(false, withHit(Instrument::bass, 3, 1.0f), false);
    const GridImage all(true, withHit(Instrument::bass, 3, 1.0f), false);
    EXPECT_EQ(fewer.cell(1, 3).red(), grey(0.045)) << "the second of three lanes is the hats";
    // Halfway down, a fade of a quarter has lost an eighth: 1 - 0.25 / 2 = 0.875.
    expectHitBody(all.cell(1, 3), Theme::bass, 0.875, "the second of five lanes is the bass");
}

TEST(SequencerGrid, AMutedLaneKeepsItsCellsAndPlayheadButHidesItsHits) {
    LiveSnapshot snap = withHit(Instrument::kick, 2, 1.0f);
    snap.step = 2;
    const GridImage muted(false, snap, true, {Instrument::kick});
    EXPECT_LT(muted.cell(0, 2).red(), 40) << "no hit";
    EXPECT_GT(muted.cell(0, 2).red(), 0) << "but the dim cell and the playhead column";
    const StepColumns columns = StepColumns::forWidth(kWidth);
    EXPECT_GT(muted.at(columns.x(2) + 10, 0).red(), 60) << "the playhead outline on the muted lane";
}

TEST(SequencerGrid, ThePlayheadShowsOnlyWhilePlayingAndHitsStayWhenStopped) {
    // The hit is on step 7 and the playhead on step 11, so the column does not touch the hit's
    // cell and both images must agree there exactly.
    LiveSnapshot snap = withHit(Instrument::keys, 7, 1.0f);
    snap.step = 11;
    const GridImage playing(false, snap, true);
    const GridImage stopped(false, snap, false);
    const StepColumns columns = StepColumns::forWidth(kWidth);
    const double column = columns.x(11) + columns.cellWidth / 2.0;
    const double gapY = kRowHeight + 2.0;  // between the first and second rows
    EXPECT_EQ(playing.at(column, gapY).red(), grey(0.07)) << "the column lies under the gaps";
    EXPECT_EQ(playing.at(column, -3).red(), grey(0.07)) << "and overhangs the grid at the top";
    EXPECT_EQ(playing.at(columns.x(11) - 2, 40).red(), grey(0.07)) << "and at the sides";
    EXPECT_GT(playing.at(column, 0).red(), 60) << "the current cell is outlined";
    EXPECT_EQ(stopped.at(column, gapY).red(), 0) << "no column while stopped";
    EXPECT_LT(stopped.at(column, 0).red(), 30) << "no outline while stopped";
    EXPECT_EQ(playing.cell(2, 7), stopped.cell(2, 7)) << "the hit shows either way";
    expectHitBody(stopped.cell(2, 7), Theme::keys, 0.875, "the hit");

    snap.step = -1;
    const GridImage beforeFirstStep(false, snap, true);
    EXPECT_EQ(beforeFirstStep.at(column, gapY).red(), 0) << "no step yet, no playhead";
}

}  // namespace
}  // namespace corvatune::testing
