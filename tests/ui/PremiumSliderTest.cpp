/*
 * Checks a slider by sending it mouse events and reading back its value, the values it reports and
 * its rendered pixels. The fixture spreads the range 10 to 20 over 200 pixels, so a pixel is worth
 * 0.05 and the expected values follow from x. Knob and track change in animation time, so a hover
 * is followed by settling the manual clock before pixels are read.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "UiTestSupport.h"
#include "ui/controls/PremiumSlider.h"

namespace corvatune {
namespace {

using uitest::ManualAnimationTime;

class PremiumSliderTest : public ::testing::Test {
protected:
    PremiumSliderTest() : slider(15.0, {10.0, 20.0}, Qt::white, std::nullopt, [this](double v) { reported.push_back(v); }) {
        slider.resize(200, PremiumSlider::kHeight);
    }

    // Columns of the middle row whose pixels are nearly white: the knob (the fill is red).
    std::pair<int, int> knobColumns() {
        const QImage image = uitest::renderOn(slider);
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, PremiumSlider::kHeight / 2);
            // Green and blue tell the knob from the fill, so a test must set a red tint first: the
            // fixture's white tint would count as knob. Without a knob both results stay -1.
            if (qGreen(pixel) > 200 && qBlue(pixel) > 200) {
                if (first < 0) first = x;
                last = x;
            }
        }
        return {first, last};
    }

    // Rows of the column `x` the track covers (anything brighter than the black background).
    int trackThicknessAt(int x) {
        const QImage image = uitest::renderOn(slider);
        int rows = 0;
        for (int y = 0; y < image.height(); ++y) rows += uitest::brightness(image.pixel(x, y)) > 12 ? 1 : 0;
        return rows;
    }

    ManualAnimationTime time;
    std::vector<double> reported;
    PremiumSlider slider;
};

TEST_F(PremiumSliderTest, PressSetsTheValueFromThePointerPinnedToTheRange) {
    struct Case {
        int x;
        double expected;
    };
    // Each press maps x as 10 + x / 200 * 10, so 199 gives 19.95, while -40 and 260 are pinned to
    // the ends. The first case presses on the current value 15 and must still be reported; the
    // release must add no second report.
    for (const Case& c : std::vector<Case>{{100, 15.0}, {0, 10.0}, {50, 12.5}, {199, 19.95}, {-40, 10.0}, {260, 20.0}}) {
        reported.clear();
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(c.x, 10));
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(c.x, 10));
        ASSERT_EQ(reported.size(), 1u) << c.x;
        EXPECT_DOUBLE_EQ(reported.front(), c.expected) << c.x;
        EXPECT_DOUBLE_EQ(slider.value(), c.expected) << c.x;
    }
}

TEST_F(PremiumSliderTest, DragFollowsThePointerBeyondBothEnds) {
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_TRUE(slider.isActive());
    QTest::mouseMove(&slider, QPoint(500, 10));
    EXPECT_DOUBLE_EQ(slider.value(), 20.0);
    QTest::mouseMove(&slider, QPoint(-300, 3));
    EXPECT_DOUBLE_EQ(slider.value(), 10.0);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(-300, 3));
    EXPECT_FALSE(slider.isActive());
    const std::vector<double> expected{15.0, 20.0, 10.0};
    EXPECT_EQ(reported, expected);
    // Moving after the release no longer drags.
    QTest::mouseMove(&slider, QPoint(150, 10));
    // A drag still running would give 17.5 here.
    EXPECT_DOUBLE_EQ(slider.value(), 10.0);
}

TEST_F(PremiumSliderTest, RestsThinWithoutKnobAndThickensWithAKnobOnHover) {
    slider.setTint(Qt::red);
    // The value 15 lies at x = 100, so column 150 is past the fill and the knob and counts bare
    // track.
    EXPECT_EQ(trackThicknessAt(150), 4);
    EXPECT_EQ(knobColumns().first, -1);

    uitest::hover(slider, true);
    time.settle();
    EXPECT_EQ(trackThicknessAt(150), 6);
    const auto [first, last] = knobColumns();
    EXPECT_NEAR((first + last) / 2.0, 100.0, 1.0);  // centred on the value
    EXPECT_NEAR(last - first + 1, PremiumSlider::kKnobDiameter, 2.0);

    uitest::hover(slider, false);
    time.settle();
    EXPECT_EQ(knobColumns().first, -1);
}

TEST_F(PremiumSliderTest, KnobStaysInsideTheTrackForValuesOutsideTheRange) {
    slider.setTint(Qt::red);
    uitest::hover(slider, true);
    time.settle();
    struct Case {
        double value;
        int expectedFirst;
        int expectedLast;
    };
    // At either end the whole knob stays visible, in columns 0 to 12 or 187 to 199, instead of
    // being centred on the track's end and half cut off.
    for (const Case& c : std::vector<Case>{{-100.0, 0, 12}, {10.0, 0, 12}, {20.0, 187, 199}, {400.0, 187, 199}}) {
        slider.setValue(c.value);
        const auto [first, last] = knobColumns();
        EXPECT_NEAR(first, c.expectedFirst, 1) << c.value;
        EXPECT_NEAR(last, c.expectedLast, 1) << c.value;
    }
}

TEST_F(PremiumSliderTest, FillIsEmptyBelowAndFullAboveTheRange) {
    slider.setTint(Qt::red);
    // Testing red alone is enough here: the slider is not hovered, so there is no white knob that
    // would also pass.
    const auto redAt = [this](int x) { return qRed(uitest::renderOn(slider).pixel(x, PremiumSlider::kHeight / 2)) > 200; };
    slider.setValue(5.0);
    EXPECT_FALSE(redAt(3));
    slider.setValue(25.0);
    EXPECT_TRUE(redAt(196));
    // 12.5 is a quarter of the range, so the fill ends near x = 50, between the two probes.
    slider.setValue(12.5);
    EXPECT_TRUE(redAt(45));
    EXPECT_FALSE(redAt(55));
}

}  // namespace
}  // namespace corvatune
