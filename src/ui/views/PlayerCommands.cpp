/*
 * Creates one action per command and uses it twice, as a window shortcut and as a menu entry, so
 * both run the same handler. Handlers change the model only; its signals then call refreshTitles,
 * which rewrites the titles and the check mark.
 */
#include "ui/views/PlayerCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QWidget>

#include "model/AppModel.h"
#include "ui/theme/DarkChrome.h"
#include "ui/views/AboutDialog.h"

namespace corvatune {

PlayerCommands::PlayerCommands(AppModel& model, QWidget* window) : QObject(window), model_(model), window_(window) {
    // The two changing titles start empty and are filled by the refreshTitles call that ends the
    // constructor.
    playPause_ = addCommand(QString(), QKeySequence(Qt::Key_Space));
    switchMode_ = addCommand(QString(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    keepOnTop_ = addCommand(QStringLiteral("Keep Mini Player on Top"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    keepOnTop_->setCheckable(true);
    about_ = addCommand(QStringLiteral("About Corvatune"), QKeySequence());
    quit_ = addCommand(QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q));

    connect(playPause_, &QAction::triggered, this, [this] { model_.session().togglePlayback(); });
    connect(switchMode_, &QAction::triggered, this, [this] { model_.window().toggleMode(); });
    // `triggered` has already flipped the check mark; the model's value is the one that counts.
    connect(keepOnTop_, &QAction::triggered, this, [this] { model_.window().setMiniOnTop(!model_.window().miniOnTop()); });
    connect(about_, &QAction::triggered, this, &PlayerCommands::showAbout);
    connect(quit_, &QAction::triggered, this, [] { QCoreApplication::quit(); });

    menu_ = new QMenu(window_);
    menu_->setStyleSheet(menuStyleSheet());
    menu_->addAction(playPause_);
    menu_->addSeparator();
    menu_->addAction(switchMode_);
    menu_->addAction(keepOnTop_);
    menu_->addSeparator();
    menu_->addAction(about_);
    menu_->addAction(quit_);

    connect(&model_.session(), &EngineSession::isPlayingChanged, this, &PlayerCommands::refreshTitles);
    connect(&model_.window(), &WindowState::modeChanged, this, &PlayerCommands::refreshTitles);
    connect(&model_.window(), &WindowState::miniOnTopChanged, this, &PlayerCommands::refreshTitles);
    refreshTitles();
}

// The dialog is a child of the window, which may already have deleted it; the QPointer is then
// null and the delete does nothing.
PlayerCommands::~PlayerCommands() { delete aboutDialog_; }

QAction* PlayerCommands::addCommand(const QString& text, const QKeySequence& shortcut) {
    auto* action = new QAction(text, this);
    action->setShortcut(shortcut);
    // A window shortcut works through the widgets an action has been added to, so the addAction
    // call below is what activates it; being in the menu is not enough.
    action->setShortcutContext(Qt::WindowShortcut);
    action->setShortcutVisibleInContextMenu(true);
    window_->addAction(action);
    return action;
}

void PlayerCommands::refreshTitles() {
    playPause_->setText(model_.session().isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"));
    switchMode_->setText(model_.window().mode() == PlayerMode::full ? QStringLiteral("Switch to Mini Player")
                                                           : QStringLiteral("Switch to Full Player"));
    // setChecked does not emit `triggered`, so syncing the mark cannot run the handler and flip
    // the model again.
    keepOnTop_->setChecked(model_.window().miniOnTop());
}

AboutDialog* PlayerCommands::aboutDialog() const { return aboutDialog_; }

void PlayerCommands::popupMenu(QPoint globalPosition) { menu_->popup(globalPosition); }

void PlayerCommands::showAbout() {
    // Reuses a dialog that still exists and builds a new one once the pointer has become null, so
    // at most one is open.
    if (!aboutDialog_) aboutDialog_ = new AboutDialog(window_);
    aboutDialog_->show();
    aboutDialog_->raise();
    aboutDialog_->activateWindow();
}

}  // namespace corvatune
