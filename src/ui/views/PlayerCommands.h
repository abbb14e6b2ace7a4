#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QWidget;

namespace corvatune {

class AboutDialog;
class AppModel;

/// The program's commands: "Play"/"Pause" (Space), "Switch to Mini Player"/"Switch to Full
/// Player" (Ctrl+Shift+M), "Keep Mini Player on Top" (Ctrl+Shift+T, checkable), "About
/// Corvatune" and "Quit" (Ctrl+Q). Their shortcuts work anywhere in `window`; the same actions
/// fill the menu that the top bar's menu button and a right click on either player open.
/// Titles and the check mark follow the model's change signals.
///
/// Space reaches the play/pause command even while a button has focus: the command takes the
/// key before any focused control sees it, so a focused button is never pressed by Space.
///
/// Threads: main thread only. Owned by (a child of) the window it serves.
class PlayerCommands : public QObject {
    Q_OBJECT
public:
    PlayerCommands(AppModel& model, QWidget* window);
    ~PlayerCommands() override;

    QAction& playPause() const { return *playPause_; }
    QAction& switchMode() const { return *switchMode_; }
    QAction& keepOnTop() const { return *keepOnTop_; }
    QAction& about() const { return *about_; }
    QAction& quit() const { return *quit_; }
    QMenu& menu() const { return *menu_; }

    /// Opens the menu at a global position.
    void popupMenu(QPoint globalPosition);
    /// The About dialog while it is open, else null.
    AboutDialog* aboutDialog() const;

private:
    QAction* addCommand(const QString& text, const QKeySequence& shortcut);
    void refreshTitles();
    void showAbout();

    AppModel& model_;
    QWidget* window_;
    QAction* playPause_ = nullptr;
    QAction* switchMode_ = nullptr;
    QAction* keepOnTop_ = nullptr;
    QAction* about_ = nullptr;
    QAction* quit_ = nullptr;
    QMenu* menu_ = nullptr;
    QPointer<AboutDialog> aboutDialog_;
};

}  // namespace corvatune
