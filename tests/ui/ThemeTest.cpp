/*
 * Checks the theme's colour arithmetic and curve building as plain computation, without widgets or
 * rendering. The accent pair for a load is compared in HSB, colour mixing in RGB, and smooth()
 * through the elements it appends to a QPainterPath. Both colour tests are tables that include
 * out-of-range and NaN inputs, which must end at a defined colour.
 */
#include <gtest/gtest.h>

#include <QPainterPath>
#include <cmath>
#include <limits>
#include <vector>

#include "ui/theme/CanvasDrawing.h"
#include "ui/theme/Theme.h"

namespace corvatune {
namespace {

struct Hsb {
    double hue, saturation, brightness;
};

void expectHsb(const QColor& color, const Hsb& expected, const char* which) {
    // QColor keeps 16 bits per component; hue is compared around the circle.
    const double hue = color.hsvHueF() < 0 ? 0.0 : color.hsvHueF();
    // Hues 0.9999 and 0.0 are neighbours: their gap of 0.9999 becomes 0.0001 once taken the short
    // way round. hsvHueF() is -1 for a colour without hue, which is read as 0 above.
    const double hueGap = std::abs(hue - expected.hue);
    EXPECT_LT(std::min(hueGap, 1.0 - hueGap), 2e-4) << which << " hue " << hue;
    EXPECT_NEAR(color.hsvSaturationF(), expected.saturation, 2e-4) << which;
    EXPECT_NEAR(color.valueF(), expected.brightness, 2e-4) << which;
    EXPECT_EQ(color.alpha(), 255) << which;
}

TEST(ThemeAccent, FollowsTheLoadThroughTheThreeStops) {
    struct Case {
        double load;
        Hsb a;
        Hsb b;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The stops lie at 0, 0.5 and 1, with linear interpolation between them: at 0.25 the first hue
    // is (0.64 + 0.76) / 2 = 0.70. Loads below 0 and NaN give the first stop, loads above 1 the
    // last.
    const std::vector<Case> cases{
        {0.0, {0.64, 0.52, 1.0}, {0.5, 0.55, 0.95}},
        {-3.0, {0.64, 0.52, 1.0}, {0.5, 0.55, 0.95}},
        {nan, {0.64, 0.52, 1.0}, {0.5, 0.55, 0.95}},
        {0.25, {0.70, 0.55, 1.0}, {0.705, 0.55, 0.975}},
        {0.5, {0.76, 0.58, 1.0}, {0.91, 0.55, 1.0}},
        // Halfway between pink (0.91) and orange (1.09) is hue 1.0, shown as red at 0.
        {0.75, {0.8725, 0.60, 1.0}, {0.0, 0.60, 1.0}},
        {1.0, {0.985, 0.62, 1.0}, {0.09, 0.65, 1.0}},
        {7.5, {0.985, 0.62, 1.0}, {0.09, 0.65, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "load " << c.load);
        const Theme::Accent accent = Theme::accent(c.load);
        expectHsb(accent.a, c.a, "a");
        expectHsb(accent.b, c.b, "b");
    }
}

TEST(MixColor, InterpolatesOpaqueSrgbWithClampedFraction) {
    struct Case {
        QColor a;
        QColor b;
        double t;
        QColor expected;
    };
    // Ordered comparisons with NaN are false, so a plain clamp can let it through; here it has to
    // end as fraction 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    const std::vector<Case> cases{
        {red, blue, 2.0, blue},
        {red, blue, -1.0, red},
        {red, blue, nan, red},
        {red, blue, 0.5, QColor(128, 0, 128)},
        {QColor(0, 0, 0, 10), QColor(255, 255, 255, 20), 0.25, QColor(64, 64, 64)},  // alpha ignored
        {QColor(), QColor(0, 0, 0), 0.0, QColor(255, 255, 255)},                       // invalid counts as white
        {QColor::fromHsvF(0.5f, 1.0f, 1.0f), QColor(0, 255, 255), 0.0, QColor(0, 255, 255)},  // converted to RGB
    };
    for (const Case& c : cases) {
        // name() leaves out alpha and prints an invalid colour as #000000, so the invalid case
        // reads as black to black in a failure message.
        SCOPED_TRACE(testing::Message() << c.a.name().toStdString() << " → " << c.b.name().toStdString() << " at " << c.t);
        const QColor mixed = mixColor(c.a, c.b, c.t);
        // Half of 255 is 127.5, which may land on 127 or 128; the tolerance of 1 allows either.
        EXPECT_NEAR(mixed.red(), c.expected.red(), 1);
        EXPECT_NEAR(mixed.green(), c.expected.green(), 1);
        EXPECT_NEAR(mixed.blue(), c.expected.blue(), 1);
        EXPECT_EQ(mixed.alpha(), 255);
    }
}

TEST(Smooth, AppendsNothingForFewerThanTwoPoints) {
    for (const std::vector<QPointF>& points : {std::vector<QPointF>{}, std::vector<QPointF>{{3, 4}}}) {
        QPainterPath path;
        path.moveTo(0, 0);
        smooth(path, points);
        EXPECT_EQ(path.elementCount(), 1);
    }
}

TEST(Smooth, CurvesToEachMidpointAndEndsWithALineToTheLastPoint) {
    const std::vector<QPointF> points{{0, 0}, {10, 20}, {30, 0}};
    QPainterPath path;
    path.moveTo(points.front());
    smooth(path, points);

    // Each quadratic is stored as a cubic: one curve element and two data elements.
    ASSERT_EQ(path.elementCount(), 1 + 3 + 3 + 1);
    // Element 0 is the move, 1 to 3 the first curve, 4 to 6 the second and 7 the line, so a
    // curve's end point is the last of its three elements.
    const auto at = [&path](int i) { return QPointF(path.elementAt(i)); };
    EXPECT_TRUE(path.elementAt(1).isCurveTo());
    EXPECT_EQ(at(3), QPointF(5, 10));   // midpoint of the first pair
    EXPECT_EQ(at(6), QPointF(20, 10));  // midpoint of the second pair
    EXPECT_TRUE(path.elementAt(7).isLineTo());
    EXPECT_EQ(at(7), QPointF(30, 0));
    // The second curve's control point is the pair's first point: the cubic's handles lie two
    // thirds of the way from each end towards it.
    EXPECT_EQ(at(4), QPointF(5, 10) + (QPointF(10, 20) - QPointF(5, 10)) * 2.0 / 3.0);
}

TEST(Smooth, TwoPointsGiveOneCurveToTheirMidpointAndALine) {
    QPainterPath path;
    // A curve starts at the path's current position, so the path is placed on the first point
    // beforehand.
    path.moveTo(0, 0);
    const std::vector<QPointF> points{{0, 0}, {8, 4}};
    smooth(path, points);
    // One move, three elements for the single curve and one line make 5; the midpoint of (0, 0)
    // and (8, 4) is (4, 2).
    ASSERT_EQ(path.elementCount(), 5);
    EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(4, 2));
    EXPECT_EQ(QPointF(path.elementAt(4)), QPointF(8, 4));
}

}  // namespace
}  // namespace corvatune
