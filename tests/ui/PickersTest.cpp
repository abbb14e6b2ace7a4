/*
 * Drives a segmented pill and a menu pill with synthetic clicks and menu actions, then checks the
 * stored selection, the indices handed to the callback and, for the segmented pill, the pixels it
 * renders. The selection changes at once while the highlight moves in animation time, so the tests
 * step or settle the fixture's manual clock before they read pixels. The menu pill is checked
 * through the QMenu it builds, without showing it.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <vector>

#include "UiTestSupport.h"
#include "ui/controls/MenuPill.h"
#include "ui/controls/SegmentedPill.h"

namespace corvatune {
namespace {

using uitest::ManualAnimationTime;

// Holds a pill of three segments with the first one selected. Members are built in the order
// declared, so the clock and `chosen` exist before the pill and outlive it; the pill's callback
// writes to `chosen` through `this`.
class SegmentedPillTest : public ::testing::Test {
protected:
    SegmentedPillTest() : pill({"Auto", "Manual", "Off"}, 0, [this](int i) { chosen.push_back(i); }) {
        pill.resize(pill.sizeHint());
    }

    // The highlight lies behind the title; a point just inside a segment's right edge shows it.
    bool highlighted(int segment) {
        const QRectF rect = pill.segmentRect(segment);
        const QRgb pixel = uitest::renderOn(pill).pixel(static_cast<int>(rect.right() - 4), static_cast<int>(rect.center().y()));
        // On a 0 to 255 scale the capsule alone gives about 15 and the highlight on it about 54,
        // so 40 separates the two.
        return uitest::brightness(pixel) > 40;  // 0.06 + 0.16 white over black, against 0.06 alone
    }

    // The brightest pixel of a segment's title.
    int titleBrightness(int segment) {
        const QImage image = uitest::renderOn(pill);
        // QRect's right() and bottom() are the last column and row inside it, hence the inclusive
        // loops below.
        const QRect rect = pill.segmentRect(segment).toRect().adjusted(10, 3, -10, -3);
        int brightest = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) brightest = std::max(brightest, uitest::brightness(image.pixel(x, y)));
        }
        return brightest;
    }

    void click(int segment) { QTest::mouseClick(&pill, Qt::LeftButton, {}, pill.segmentRect(segment).center().toPoint()); }

    ManualAnimationTime time;
    std::vector<int> chosen;
    SegmentedPill pill;
};

TEST_F(SegmentedPillTest, ClickSelectsTheSegmentAndTheHighlightSlidesThere) {
    click(2);
    EXPECT_EQ(chosen, std::vector<int>{2});
    EXPECT_EQ(pill.selection(), 2);
    // The selection has already changed, but this early in the slide the highlight must still
    // cover the sampled point of segment 0 and not yet that of segment 2.
    time.advance(0.03);
    EXPECT_TRUE(highlighted(0));  // still on its way from the first segment
    EXPECT_FALSE(highlighted(2));
    time.settle();
    EXPECT_FALSE(highlighted(0));
    EXPECT_TRUE(highlighted(2));
    EXPECT_GT(titleBrightness(2), titleBrightness(0) + 40);
}

TEST_F(SegmentedPillTest, SelectionMatchingNoOptionShowsNoHighlightAndDimTitles) {
    // An index outside 0 to 2 counts as no selection: 7 and -1 must read back as nullopt, the same
    // as an empty optional.
    for (const std::optional<int> none : {std::optional<int>(), std::optional<int>(7), std::optional<int>(-1)}) {
        pill.setSelection(none);
        time.settle();
        EXPECT_EQ(pill.selection(), std::nullopt);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(highlighted(i)) << i;
            // The expected value is 153 + 15.3 = 168.3, so about 157 to 180 passes.
            EXPECT_NEAR(titleBrightness(i), 0.6 * 255 + 0.06 * 255, 12) << i;  // secondary text on the capsule
        }
    }
}

TEST_F(SegmentedPillTest, PressReleasedOutsideItsSegmentSelectsNothing) {
    QTest::mousePress(&pill, Qt::LeftButton, {}, pill.segmentRect(1).center().toPoint());
    QTest::mouseRelease(&pill, Qt::LeftButton, {}, pill.segmentRect(2).center().toPoint());
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(pill.selection(), 0);
}

TEST_F(SegmentedPillTest, APressScalesTheSelectedSegmentsHighlightWithItsTitle) {
    // The light in the selected segment's left padding, where only the highlight lies.
    const auto paddingLight = [this] {
        const QImage image = uitest::renderOn(pill);
        const QRectF rect = pill.segmentRect(0);
        // Summing ten columns over the segment's full height turns a small shrink of the highlight
        // into a measurable loss of light, which one sampled pixel could miss.
        int light = 0;
        for (int y = static_cast<int>(rect.top()); y < static_cast<int>(rect.bottom()); ++y) {
            for (int x = static_cast<int>(rect.left()); x < static_cast<int>(rect.left()) + 10; ++x) {
                light += uitest::brightness(image.pixel(x, y));
            }
        }
        return light;
    };
    time.settle();
    const int resting = paddingLight();
    // Segment 0 is already selected, so the press starts no slide and the change of light comes
    // from the scaling alone.
    QTest::mousePress(&pill, Qt::LeftButton, {}, pill.segmentRect(0).center().toPoint());
    time.settle();
    EXPECT_LT(paddingLight(), 0.97 * resting) << "the highlight kept its size under the pressed title";
    QTest::mouseRelease(&pill, Qt::LeftButton, {}, pill.segmentRect(0).center().toPoint());
    time.settle();
    EXPECT_NEAR(paddingLight(), resting, resting / 100) << "the highlight did not spring back";
}

TEST(SegmentedPillBinding, MapsTypedValuesToSegments) {
    enum class Scale { minorPent, dorian, phrygian };
    const SegmentedPill::Binding<Scale> binding{{{Scale::minorPent, "Pent"}, {Scale::dorian, "Dorian"}, {Scale::phrygian, "Phryg"}}};
    EXPECT_EQ(binding.titles(), QStringList({"Pent", "Dorian", "Phryg"}));
    EXPECT_EQ(binding.indexOf(Scale::phrygian), 2);
    Scale written = Scale::minorPent;
    // writer() turns a setter for the typed value into a callback taking an index: index 1 is
    // looked up in the binding and dorian reaches the setter.
    binding.writer([&written](const Scale& s) { written = s; })(1);
    EXPECT_EQ(written, Scale::dorian);
}

TEST(MenuPill, MenuChecksExactlyTheSelectedItem) {
    struct Case {
        std::optional<int> selection;
        std::vector<bool> checked;
    };
    for (const Case& c : std::vector<Case>{{1, {false, true, false}}, {0, {true, false, false}}, {std::nullopt, {false, false, false}}}) {
        MenuPill pill("Root", {"C", "C♯", "D"}, c.selection);
        const std::unique_ptr<QMenu> menu = pill.makeMenu();
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(actions[i]->text(), QStringList({"C", "C♯", "D"})[i]);
            EXPECT_EQ(actions[i]->isCheckable() && actions[i]->isChecked(), c.checked[static_cast<std::size_t>(i)]) << i;
        }
    }
}

TEST(MenuPill, ChoosingAnItemSelectsItAndGrowsThePillToItsLabel) {
    std::vector<int> chosen;
    MenuPill pill("Scale", {"Dorian", "Minor Pentatonic"}, 0, [&chosen](int i) { chosen.push_back(i); });
    const int narrow = pill.sizeHint().width();
    // The temporary menu lives until the end of this statement, long enough for trigger() to
    // update the selection and run the callback.
    pill.makeMenu()->actions()[1]->trigger();
    EXPECT_EQ(chosen, std::vector<int>{1});
    EXPECT_EQ(pill.selection(), 1);
    EXPECT_GT(pill.sizeHint().width(), narrow);
    // The next menu carries the check on the new selection.
    const std::unique_ptr<QMenu> next = pill.makeMenu();
    const QList<QAction*> actions = next->actions();
    EXPECT_FALSE(actions[0]->isChecked());
    EXPECT_TRUE(actions[1]->isChecked());
}

}  // namespace
}  // namespace corvatune
