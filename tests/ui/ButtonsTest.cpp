#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "UiTestSupport.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/PlayPauseButton.h"
#include "ui/theme/Theme.h"

namespace corvatune {
namespace {

using uitest::ManualAnimationTime;

void expectColorNear(QRgb actual, const QColor& expected, int tolerance, const char* what) {
    EXPECT_NEAR(qRed(actual), expected.red(), tolerance) << what;
    EXPECT_NEAR(qGreen(actual), expected.green(), tolerance) << what;
    EXPECT_NEAR(qBlue(actual), expected.blue(), tolerance) << what;
}

// A colour with alpha laid over black.
QColor overBlack(const QColor& color) {
    const double a = color.alphaF();
    return QColor::fromRgbF(static_cast<float>(color.redF() * a), static_cast<float>(color.greenF() * a),
                            static_cast<float>(color.blueF() * a));
}

TEST(IconButton, ColoursFollowActivityAndHoverWithActiveWinning) {
    struct Case {
        bool active;
        bool hovered;
        QColor symbol;
        double circleOpacity;
    };
    const std::vector<Case> cases{
        {false, false, overBlack(Theme::text2), 0.0},
        {false, true, overBlack(Theme::text), 0.10},
        {true, false, Theme::warn, 0.14},
        {true, true, Theme::warn, 0.14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "active " << c.active << " hovered " << c.hovered);
        ManualAnimationTime time;
        IconButton button({"xmark", 20.0, 30.0, false, Theme::warn, "Close"});
        button.setActive(c.active);
        uitest::hover(button, c.hovered);
        time.settle();
        const QImage image = uitest::renderOn(button);
        // The two strokes of the cross meet at the centre; the top of the circle is clear of them.
        expectColorNear(image.pixel(14, 14), c.symbol, 3, "symbol");
        expectColorNear(image.pixel(15, 3), overBlack(Theme::white(c.circleOpacity)), 2, "circle");
    }
}

TEST(IconButton, ClickInsideTheCircleRunsTheActionAndTheCornerDoesNot) {
    int clicks = 0;
    IconButton button({"gearshape", 14.0, 32.0, false, Theme::text, "Settings"}, [&clicks] { ++clicks; });
    EXPECT_EQ(button.size(), QSize(32, 32));
    EXPECT_EQ(button.toolTip(), "Settings");
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, 1);
    // Pressed inside and released outside is no click.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(16, 16));
    QTest::mouseMove(&button, QPoint(60, 60));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(clicks, 1);
}

TEST(IconButton, ShrinksAndDimsWhilePressed) {
    ManualAnimationTime time;
    IconButton button({"xmark", 20.0, 30.0, true, Theme::warn, "Close"});
    const auto rimBrightness = [&button] { return uitest::brightness(uitest::renderOn(button).pixel(15, 0)); };
    const auto centre = [&button] { return uitest::renderOn(button).pixel(14, 14); };
    const int restingRim = rimBrightness();
    EXPECT_GT(restingRim, 25);

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(15, 15));
    time.settle();
    EXPECT_LT(rimBrightness(), restingRim / 3);             // the circle has pulled in from its rim
    EXPECT_NEAR(qRed(centre()), 0.85 * Theme::warn.red(), 6);  // and the label is drawn at 0.85

    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(15, 15));
    time.settle();
    EXPECT_EQ(rimBrightness(), restingRim);
}

class PlayPauseButtonTest : public ::testing::Test {
protected:
    // Brightness along the horizontal line through the disc's centre, relative to the centre.
    int brightnessAt(PlayPauseButton& button, double dx) {
        const QImage image = uitest::renderOn(button);
        const QPointF centre = QRectF(button.rect()).center();
        return uitest::brightness(image.pixel(static_cast<int>(centre.x() + dx), static_cast<int>(centre.y())));
    }

    ManualAnimationTime time;
};

TEST_F(PlayPauseButtonTest, ShowsPlayWhileStoppedAndPauseWhilePlaying) {
    const double d = 60.0;
    PlayPauseButton button(false, Theme::kick, d);
    EXPECT_EQ(button.toolTip(), "Play / Pause (Space)");
    // Play: a dark triangle covers the centre.
    EXPECT_LT(brightnessAt(button, 0.0), 80);
    EXPECT_GT(brightnessAt(button, -0.3 * d), 200);  // white disc left of the triangle

    button.setPlaying(true);
    time.settle();
    // Pause: white gap between two dark bars.
    EXPECT_GT(brightnessAt(button, 0.0), 200);
    EXPECT_LT(brightnessAt(button, -0.09 * d), 80);
    EXPECT_LT(brightnessAt(button, 0.09 * d), 80);
}

TEST_F(PlayPauseButtonTest, SwitchCrossFadesBetweenTheSymbols) {
    PlayPauseButton button(false, Theme::kick, 60.0);
    button.setPlaying(true);
    time.advance(0.05);
    // Part way through the switch the centre is neither the solid triangle nor the clear gap.
    const int midway = brightnessAt(button, 0.0);
    EXPECT_GT(midway, 60);
    EXPECT_LT(midway, 235);
}

TEST_F(PlayPauseButtonTest, GlowGrowsWhilePlaying) {
    // The glow lies beyond the button, in its halo: render the host the button sits on.
    QWidget host;
    host.resize(120, 120);
    PlayPauseButton button(false, QColor(255, 0, 0), 40.0, {}, &host);
    button.move(40, 40);
    const auto glowBelow = [&] {
        const QImage image = uitest::renderOn(host);
        const QPointF centre = QRectF(button.geometry()).center();
        const int y = static_cast<int>(centre.y() + button.diameter() / 2.0 + 6.0);
        return qRed(image.pixel(static_cast<int>(centre.x()), y));
    };
    const int stopped = glowBelow();
    button.setPlaying(true);
    time.settle();
    const int playing = glowBelow();
    EXPECT_GT(stopped, 0);
    EXPECT_GT(playing, stopped * 2);
}

TEST_F(PlayPauseButtonTest, OnlyTheDiscAnswersThePointer) {
    // The pointer goes to the widget under it: hover, the hand cursor, the tooltip and clicks
    // must start at the disc, not in the glow around it, which lets the pointer through to
    // whatever lies beneath.
    QWidget host;
    host.resize(200, 200);
    QWidget beneath(&host);
    beneath.setGeometry(host.rect());
    int clicks = 0;
    const double diameter = 40.0;
    PlayPauseButton button(false, Theme::kick, diameter, [&clicks] { ++clicks; }, &host);
    button.move(80, 80);
    const QPoint centre = button.geometry().center();
    const int radius = static_cast<int>(diameter / 2.0);
    struct Case {
        const char* where;
        QPoint offset;
        bool isButton;
    };
    const Case cases[] = {
        {"the centre", {0, 0}, true},
        {"just inside the rim", {radius - 2, 0}, true},
        {"the glow below the disc", {0, radius + 6}, false},
        {"the box's corner, outside the disc", {radius - 2, radius - 2}, false},
        {"far in the glow", {radius + 14, 0}, false},
    };
    for (const Case& c : cases) {
        QWidget* const found = host.childAt(centre + c.offset);
        EXPECT_EQ(found == &button, c.isButton) << c.where;
        if (!c.isButton) {
            EXPECT_EQ(found, &beneath) << c.where;
        }
    }

    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));  // in the mask's corner
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace corvatune
