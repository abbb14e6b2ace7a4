/*
 * Drives one RootView, built on the fixture's model, and checks the link between model and widgets
 * in both directions. Changes to the model's window and session must show in the alert, the player
 * content and the command titles, while clicks, triggered actions, keys and context-menu events
 * must change the model. Most cases never show the window and rely on changes taking effect inside
 * the call that makes them. Cases that send keys or a right-click call showActive() first, since
 * shortcuts and focus need an active window. The About dialog is checked on its own.
 */
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

#include "panels/PanelTestSupport.h"
#include "ui/views/AboutDialog.h"
#include "ui/views/FullView.h"
#include "ui/views/MiniView.h"
#include "ui/views/PlayerCommands.h"
#include "ui/views/RootView.h"

namespace corvatune::testing {
namespace {

class RootViewTest : public PanelTest {
protected:
    // The size is set before any show, so cases that never show the window still have a real
    // rectangle to compare the mini view's geometry with.
    RootViewTest() { root.resize(1280, 800); }

    // A failed ASSERT here returns from this helper only. The calling test records the failure and
    // carries on.
    void showActive() {
        root.show();
        root.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    }

    // As a member of the derived fixture, the view is built after the PanelTest part and destroyed
    // before it.
    RootView root{model};
};

TEST_F(RootViewTest, AlertShowsTheErrorAndOkClearsIt) {
    EXPECT_EQ(root.alert(), nullptr);
    model.window().setErrorMessage(QStringLiteral("Audio engine failed to start: Device unavailable"));
    QMessageBox* alert = root.alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Audio problem");
    EXPECT_EQ(alert->informativeText(), "Audio engine failed to start: Device unavailable");
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), "OK");

    // OK must empty the message in the model, not just hide the box. The alert has to be gone
    // straight after the click, with no event processing in between.
    alert->buttons().front()->click();
    EXPECT_TRUE(model.window().errorMessage().isEmpty());
    EXPECT_EQ(root.alert(), nullptr);
}

TEST_F(RootViewTest, AlertGoesWhenTheErrorIsClearedElsewhere) {
    model.window().setErrorMessage(QStringLiteral("Audio engine failed to start: Device unavailable"));
    ASSERT_NE(root.alert(), nullptr);
    model.window().setErrorMessage(QString());
    deleteClosedWidgets();
    EXPECT_EQ(root.alert(), nullptr);
    EXPECT_TRUE(model.window().errorMessage().isEmpty());
}

TEST_F(RootViewTest, ShownModeSwapsTheWholeContent) {
    ASSERT_NE(root.fullView(), nullptr);
    EXPECT_EQ(root.miniView(), nullptr);
    // No event loop runs between this call and the checks, so without a transition handler the
    // swap has to finish inside setMode().
    model.window().setMode(PlayerMode::mini);
    EXPECT_EQ(root.fullView(), nullptr);
    ASSERT_NE(root.miniView(), nullptr);
    EXPECT_FALSE(root.miniView()->isHovered()) << "a fresh mini player starts without hover";
    EXPECT_EQ(root.miniView()->geometry(), root.rect());
    model.window().setMode(PlayerMode::full);
    EXPECT_NE(root.fullView(), nullptr);
    EXPECT_EQ(root.miniView(), nullptr);
}

TEST_F(RootViewTest, ModeSwapWaitsForTheWindowTransition) {
    std::function<void()> pendingSwap;
    // The handler keeps the swap instead of running it, which freezes the view between the request
    // and the change. It refers to a local variable, so no mode change may follow once this body
    // has returned.
    model.window().setModeTransition([&](PlayerMode, bool, std::function<void()> swap) { pendingSwap = std::move(swap); });
    model.window().setMode(PlayerMode::mini);
    EXPECT_NE(root.fullView(), nullptr) << "the content changes when the window says so";
    ASSERT_TRUE(pendingSwap);
    pendingSwap();
    EXPECT_NE(root.miniView(), nullptr);
}

TEST_F(RootViewTest, MenuTitlesFollowTheModel) {
    const PlayerCommands& commands = root.commands();
    EXPECT_EQ(commands.playPause().text(), "Play");
    EXPECT_EQ(commands.switchMode().text(), "Switch to Mini Player");
    // Sets a known starting value, so the later check for true proves a change rather than a
    // default.
    model.window().setMiniOnTop(false);
    EXPECT_FALSE(commands.keepOnTop().isChecked());

    model.session().togglePlayback();
    model.window().setMode(PlayerMode::mini);
    model.window().setMiniOnTop(true);
    EXPECT_EQ(commands.playPause().text(), "Pause");
    EXPECT_EQ(commands.switchMode().text(), "Switch to Full Player");
    EXPECT_TRUE(commands.keepOnTop().isChecked());

    commands.keepOnTop().trigger();
    EXPECT_FALSE(model.window().miniOnTop()) << "the menu toggles the model";
    EXPECT_FALSE(commands.keepOnTop().isChecked());
}

TEST_F(RootViewTest, CommandsCarryTheirShortcuts) {
    const PlayerCommands& commands = root.commands();
    EXPECT_EQ(commands.playPause().shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_EQ(commands.switchMode().shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+M")));
    EXPECT_EQ(commands.keepOnTop().shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+T")));
    const QList<QAction*> menu = commands.menu().actions();
    QStringList titles;
    for (const QAction* action : menu) {
        if (!action->isSeparator()) titles << action->text();
    }
    EXPECT_EQ(titles, (QStringList{"Play", "Switch to Mini Player", "Keep Mini Player on Top", "About Corvatune", "Quit"}));
}

TEST_F(RootViewTest, ARightClickOnEitherPlayerOpensTheCommandsMenu) {
    showActive();
    for (const PlayerMode mode : {PlayerMode::full, PlayerMode::mini}) {
        SCOPED_TRACE(mode == PlayerMode::full ? "full player" : "mini player");
        model.window().setMode(mode);
        // Delivered as the toolkit does: to the widget under the pointer, passed up while ignored.
        const QPoint at(160, 120);
        // childAt() is asked after the mode change, so it finds the new content. A bare spot has
        // no child and gives null, and then the root itself receives the event.
        QWidget* target = root.childAt(at) != nullptr ? root.childAt(at) : &root;
        QContextMenuEvent event(QContextMenuEvent::Mouse, target->mapFrom(&root, at), root.mapToGlobal(at));
        QApplication::sendEvent(target, &event);
        EXPECT_TRUE(root.commands().menu().isVisible());
        // Closing the menu lets the second pass start with it hidden. Left open, it would satisfy
        // the mini player's check without any event.
        root.commands().menu().close();
    }
}

TEST_F(RootViewTest, SpaceTogglesPlaybackWithFocusNowhere) {
    showActive();
    root.setFocus();
    root.clearFocus();
    QTest::keyClick(&root, Qt::Key_Space);
    EXPECT_TRUE(model.session().isPlaying());
    QTest::keyClick(&root, Qt::Key_Space);
    EXPECT_FALSE(model.session().isPlaying());
}

TEST_F(RootViewTest, SpaceTogglesPlaybackRatherThanPressingAFocusedButton) {
    // Created before the root is shown, because a child added to a visible parent stays hidden and
    // could not take focus.
    auto* button = new QPushButton(QStringLiteral("focusable"), &root);
    QSignalSpy clicked(button, &QPushButton::clicked);
    showActive();
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_TRUE(model.session().isPlaying());
    // A focused push button normally takes Space as a press, so the zero count proves that the
    // shortcut won.
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(RootViewTest, ModeShortcutSwitchesPlayers) {
    showActive();
    QTest::keyClick(&root, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(model.window().mode(), PlayerMode::mini);
    EXPECT_NE(root.miniView(), nullptr);
}

TEST(AboutDialog, ShowsNameVersionBuildAndCredits) {
    AboutDialog dialog;
    EXPECT_EQ(dialog.nameText(), "Corvatune");
    EXPECT_EQ(dialog.versionText(), "Version 1.0 (1)");
    EXPECT_EQ(dialog.creditsText(), "Your computer's heartbeat, remixed.\n"
                                    "A generative beat engine driven live by your CPU and memory.");
}

}  // namespace
}  // namespace corvatune::testing
