#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "UiTestSupport.h"
#include "ui/controls/ThinBar.h"

namespace corvatune {
namespace {

// Columns of the middle row where the red fill shows.
int filledColumns(ThinBar& bar) {
    const QImage image = uitest::renderOn(bar);
    int columns = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, image.height() / 2);
        columns += qRed(pixel) > 128 && qGreen(pixel) < 64 ? 1 : 0;
    }
    return columns;
}

TEST(ThinBar, FillWidthFollowsTheValueWithTheHeightAsMinimum) {
    struct Case {
        double value;
        int expectedColumns;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases{
        {0.0, 0}, {0.003, 0}, {0.004, 0}, {-0.5, 0}, {nan, 0},  // hidden: not even a dot
        {0.01, 6},                                               // 1 wide by value, but never under the height
        {0.5, 50}, {1.0, 100}, {3.0, 100},
    };
    for (const Case& c : cases) {
        ThinBar bar(c.value, Qt::red, std::nullopt, 6.0);
        bar.resize(100, 6);
        EXPECT_NEAR(filledColumns(bar), c.expectedColumns, 1) << c.value;
    }
}

TEST(ThinBar, TrackAloneShowsWhenHidden) {
    ThinBar bar(0.003, Qt::red, std::nullopt, 6.0);
    bar.resize(100, 6);
    const QImage image = uitest::renderOn(bar);
    const QRgb middle = image.pixel(50, 3);
    EXPECT_EQ(qRed(middle), qGreen(middle));      // grey track, no tint
    EXPECT_NEAR(qRed(middle), 0.08 * 255, 1.5);   // white at 0.08 over black
}

TEST(ThinBar, GradientRunsFromTintToTintEnd) {
    ThinBar bar(1.0, Qt::red, QColor(Qt::blue), 6.0);
    bar.resize(100, 6);
    const QImage image = uitest::renderOn(bar);
    EXPECT_GT(qRed(image.pixel(4, 3)), 200);
    EXPECT_GT(qBlue(image.pixel(95, 3)), 200);
}

}  // namespace
}  // namespace corvatune
