#pragma once

#include <QPointer>
#include <QWidget>

#include <QMessageBox>

namespace corvatune {

class AppModel;
class FullView;
class MiniView;
class PlayerCommands;

/// The window's content: the full or the mini player, following the model's shown mode (which
/// the window manager switches in step with its animation), the program's commands and menu, and
/// the one alert of the program: "Audio problem" with the model's error message, whose "OK"
/// clears the message. Each switch to the mini player builds a fresh one, not hovered.
///
/// Threads: main thread only.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(AppModel& model, QWidget* parent = nullptr);
    ~RootView() override;

    /// The player on show: exactly one of the two is non-null.
    FullView* fullView() const;
    MiniView* miniView() const;
    PlayerCommands& commands() const { return *commands_; }
    /// The alert while it is presented, else null.
    QMessageBox* alert() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    /// A right click anywhere on either player that no control takes opens the commands menu.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showMode();
    void errorMessageChanged();
    /// The "Audio problem" alert, for an error or a notice; one at a time, its text the latest.
    void showAlert(const QString& message);
    void alertDismissed();
    void openMenu(QPoint globalPosition);

    AppModel& model_;
    PlayerCommands* commands_;
    QPointer<FullView> full_;
    QPointer<MiniView> mini_;
    QPointer<QMessageBox> alert_;
};

}  // namespace corvatune
