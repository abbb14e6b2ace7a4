// Runs on a real X server (see CMakeLists.txt): window geometry, flags and full screen need one.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

#include "app/MainWindow.h"
#include "app/WindowManager.h"
#include "ui/views/PlayerTexts.h"

namespace corvatune {
namespace {

// Drives a real MainWindow through its WindowManager between the full and mini player, checking
// the frame, the window flags and which content swaps ran. The fixture shows the window at 1150 x
// 720 and attaches the manager in full mode, so each fixture test starts from there. A test then
// issues numbered requests, waits until the transition has landed and compares the geometry with
// the numbers collected in the shared swap list. That wait matters because a transition on a
// visible window is animated and requests made meanwhile are held back.
class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "these tests need an X server";
        window = std::make_unique<MainWindow>();
        window->setGeometry(QRect(20, 10, 1150, 720));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        manager.attach(window.get(), PlayerMode::full, false);
    }

    // Asks for `mode` and records, by number, which request's content swap ran.
    void request(PlayerMode mode, int number, bool miniOnTop = false) {
        // The number is recorded when the manager runs the callback, not when the request is made,
        // so a request that was dropped leaves no entry.
        manager.transition(mode, miniOnTop, [this, number] { swaps.push_back(number); });
    }

    void waitUntilLanded() {
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isTransitioning(), 5000);
        // The short extra wait runs the event loop once more, so window system events still on
        // their way are handled before geometry is compared.
        QTest::qWait(20);
    }

    // Makes one transition only, so going there and back takes two calls. The request number
    // follows the swaps already recorded: 1 on an empty list, then 2.
    void roundTrip(PlayerMode mode) {
        request(mode, static_cast<int>(swaps.size()) + 1);
        waitUntilLanded();
    }

    // Declared before the manager, so it is destroyed after it: the manager never outlives the
    // window it is attached to.
    std::unique_ptr<MainWindow> window;
    WindowManager manager;
    std::vector<int> swaps;
};

TEST_F(WindowManagerTest, FullToMiniToFullRestoresTheSizeTheWindowHad) {
    for (const QRect start : {QRect(20, 10, 1150, 720), QRect(0, 0, 1280, 800), QRect(60, 40, 1100, 700)}) {
        window->setGeometry(start);
        // X11 applies geometry requests asynchronously, so the new frame gets time to arrive
        // before the transition starts from it.
        QTest::qWait(20);
        roundTrip(PlayerMode::mini);
        // The mini player keeps the top-left corner and only the size changes: a start at (60, 40)
        // gives (60, 40, 480, 124).
        EXPECT_EQ(window->geometry(), QRect(start.topLeft(), QSize(480, 124)));
        roundTrip(PlayerMode::full);
        EXPECT_EQ(window->geometry(), start);
        EXPECT_EQ(manager.mode(), PlayerMode::full);
    }
}

TEST_F(WindowManagerTest, MiniPlayerIsFixedSizeWithoutWindowButtonsUntilItReturns) {
    roundTrip(PlayerMode::mini);
    EXPECT_EQ(window->size(), QSize(480, 124));
    // Equal minimum and maximum sizes are what pin the window to 480 x 124. Going back must lift
    // both limits, or the full frame could not be applied.
    EXPECT_EQ(window->minimumSize(), QSize(480, 124));
    EXPECT_EQ(window->maximumSize(), QSize(480, 124));
    EXPECT_FALSE(window->windowButtonsVisible());
    EXPECT_FALSE(window->isUserResizable());
    EXPECT_EQ(swaps, std::vector<int>{1});

    roundTrip(PlayerMode::full);
    EXPECT_EQ(window->minimumSize(), QSize(1100, 700));
    EXPECT_EQ(window->maximumSize(), QSize(100000, 100000));
    EXPECT_TRUE(window->windowButtonsVisible());
    EXPECT_TRUE(window->isUserResizable());
    EXPECT_EQ(swaps, (std::vector<int>{1, 2}));
}

TEST_F(WindowManagerTest, MiniKeepsItsCornerUnclampedAndFullIsPulledBackOnScreen) {
    const QRect screen = window->screen()->availableGeometry();
    // Needs a screen whose available area is narrower than 900 + 1150 = 2050 and lower than 700 +
    // 720 = 1420. On a larger one the full frame would already fit and would not be pulled back.
    window->move(900, 700);  // the full window hangs off the bottom right
    QTest::qWait(20);
    roundTrip(PlayerMode::mini);
    EXPECT_EQ(window->geometry(), QRect(900, 700, 480, 124));

    roundTrip(PlayerMode::full);
    // QRect::right() and bottom() name the last pixel inside, hence the + 1. With an available
    // area 1280 wide starting at 0, right() is 1279 and the left edge becomes 1280 - 1150 = 130.
    const QRect expected(screen.right() + 1 - 1150, screen.bottom() + 1 - 720, 1150, 720);
    EXPECT_EQ(window->geometry(), expected);
    EXPECT_TRUE(screen.contains(window->geometry()));
}

TEST_F(WindowManagerTest, QuickTogglesCollapseToTheLastRequest) {
    struct Case {
        std::vector<PlayerMode> requests;
        PlayerMode finalMode;
        std::vector<int> swapsRun;
        int animations;
    };
    // In the second case request 1 swaps at once, 4 replaces 2 and 3 while they wait, and the
    // landing in mini is followed by a second animation back to full: swaps 1 and 4, two
    // animations.
    const std::vector<Case> cases{
        // The third asks for what the first is already animating to: its content swaps, no second animation.
        {{PlayerMode::mini, PlayerMode::full, PlayerMode::mini}, PlayerMode::mini, {1, 3}, 1},
        {{PlayerMode::mini, PlayerMode::full, PlayerMode::mini, PlayerMode::full}, PlayerMode::full, {1, 4}, 2},
        {{PlayerMode::mini, PlayerMode::full}, PlayerMode::full, {1, 2}, 2},
    };
    for (const Case& c : cases) {
        swaps.clear();
        window->setGeometry(QRect(20, 10, 1150, 720));
        QTest::qWait(20);
        // Created anew for each case, so the animation of the previous case's return to full is
        // not counted.
        QSignalSpy animations(&manager, &WindowManager::frameAnimationStarted);
        // No events are processed between these requests, so all of them arrive before the first
        // animation can finish.
        for (std::size_t i = 0; i < c.requests.size(); ++i) request(c.requests[i], static_cast<int>(i) + 1);
        EXPECT_EQ(swaps, std::vector<int>{1});  // the first swapped at once, the rest wait
        waitUntilLanded();
        EXPECT_EQ(manager.mode(), c.finalMode);
        EXPECT_EQ(swaps, c.swapsRun);
        EXPECT_EQ(animations.count(), c.animations);
        const QSize expected = c.finalMode == PlayerMode::mini ? QSize(480, 124) : QSize(1150, 720);
        EXPECT_EQ(window->size(), expected);
        // Brings the next case back to its full-mode starting point. It has to follow the checks
        // above, since it adds a swap and an animation of its own.
        if (manager.mode() == PlayerMode::mini) roundTrip(PlayerMode::full);
    }
}

TEST_F(WindowManagerTest, HiddenWindowSwitchesAtOnceWithoutAnimation) {
    window->hide();
    QSignalSpy animations(&manager, &WindowManager::frameAnimationStarted);
    // There is no wait after this request: swap, size and state must all be settled by the time
    // the call returns.
    request(PlayerMode::mini, 1);
    EXPECT_EQ(swaps, std::vector<int>{1});
    EXPECT_FALSE(manager.isTransitioning());
    EXPECT_EQ(window->size(), QSize(480, 124));
    EXPECT_EQ(animations.count(), 0);
}

TEST_F(WindowManagerTest, FloatsOnTopOnlyInTheMiniPlayer) {
    const auto onTop = [this] { return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint); };
    // The wish to stay on top is accepted in full mode but must not reach the window flags there.
    manager.updateLevel(true);
    EXPECT_FALSE(onTop());

    request(PlayerMode::mini, 1, true);
    waitUntilLanded();
    EXPECT_TRUE(onTop());
    EXPECT_TRUE(window->isVisible());  // changing the flags must not leave the window hidden
    manager.updateLevel(false);
    EXPECT_FALSE(onTop());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry().size(), QSize(480, 124));
    manager.updateLevel(true);
    EXPECT_TRUE(onTop());

    roundTrip(PlayerMode::full);
    EXPECT_FALSE(onTop());
}

TEST_F(WindowManagerTest, LeavesFullScreenFirstAndRunsOnlyTheLatestWaitingRequest) {
    window->showFullScreen();
    QTest::qWait(50);
    ASSERT_TRUE(window->isFullScreen());
    QSignalSpy animations(&manager, &WindowManager::frameAnimationStarted);
    request(PlayerMode::mini, 1);
    request(PlayerMode::mini, 2);  // replaces the waiting one
    QTRY_VERIFY_WITH_TIMEOUT(!window->isFullScreen(), 2000);
    // Waiting for the start before waiting for the end keeps the checks below from depending on
    // what isTransitioning() reports while the request is still held back.
    QTRY_COMPARE_WITH_TIMEOUT(animations.count(), 1, 2000);
    waitUntilLanded();
    // Unlike a request made in a normal window, the first one does not swap at once here, so the
    // second can replace it entirely.
    EXPECT_EQ(swaps, std::vector<int>{2});
    EXPECT_EQ(manager.mode(), PlayerMode::mini);
    EXPECT_EQ(window->size(), QSize(480, 124));
}

TEST_F(WindowManagerTest, AttachingInTheMiniModeAppliesItsFrameAtOnce) {
    MainWindow other;
    other.setGeometry(QRect(30, 30, 1200, 760));
    WindowManager fresh;
    fresh.attach(&other, PlayerMode::mini, false);
    EXPECT_EQ(other.geometry(), QRect(30, 30, 480, 124));
    EXPECT_FALSE(other.windowButtonsVisible());
    // The frame from before the shrink is remembered, which gives a later return to full a size to
    // restore even though this manager never saw the full mode.
    EXPECT_EQ(fresh.savedFullFrame(), QRect(30, 30, 1200, 760));
}

TEST(KeepOnTopHelp, NamesTheStateWhereTheWindowSystemAllowsIt) {
    ASSERT_TRUE(WindowManager::canKeepOnTop());  // X11
    // The first argument chooses between the on and off wording, while false as the second gives
    // the explanation of why the feature is unavailable.
    EXPECT_EQ(keepOnTopHelp(true, true), "Floating above other windows (click to stop)");
    EXPECT_EQ(keepOnTopHelp(false, true), "Keep on top (Ctrl+Shift+T)");
    EXPECT_EQ(keepOnTopHelp(false, false),
              "Keep on top is not available on Wayland: the desktop decides which window stays in front");
}

}  // namespace
}  // namespace corvatune
