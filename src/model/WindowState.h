#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "model/PlayerMode.h"

namespace corvatune {

class SettingsFile;
struct RestoredSettings;

/// What the window shows: the player mode (asked for and shown), whether the mini player keeps
/// on top (stored), the sequencer's lanes, the settings popover and the error message. Assigning
/// a property notifies only on a real change; `miniOnTop` is stored and handed to the window
/// manager on every assignment, and a new `mode` moves the window. Main thread only.
class WindowState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showAllLanes READ showAllLanes WRITE setShowAllLanes NOTIFY showAllLanesChanged)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
    Q_PROPERTY(corvatune::PlayerMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(corvatune::PlayerMode shownMode READ shownMode NOTIFY shownModeChanged)
    Q_PROPERTY(bool miniOnTop READ miniOnTop WRITE setMiniOnTop NOTIFY miniOnTopChanged)

public:
    /// Moves the window to `mode`; calls `swapContent` when the content should change.
    using ModeTransition = std::function<void(PlayerMode mode, bool miniOnTop, std::function<void()> swapContent)>;

    /// Stores `miniOnTop` in `settings`, which must outlive it.
    explicit WindowState(SettingsFile& settings, QObject* parent = nullptr);

    /// Assigns the stored `miniOnTop`, if any.
    void restore(const RestoredSettings& restored);

    /// Empty while no error is shown.
    QString errorMessage() const { return errorMessage_; }
    void setErrorMessage(const QString& message);
    bool showAllLanes() const { return showAllLanes_; }
    void setShowAllLanes(bool on);
    bool showSettings() const { return showSettings_; }
    void setShowSettings(bool on);
    PlayerMode mode() const { return mode_; }
    void setMode(PlayerMode mode);
    void toggleMode();
    /// The mode whose content shows: it follows `mode` once the window is ready for it.
    PlayerMode shownMode() const { return shownMode_; }
    bool miniOnTop() const { return miniOnTop_; }
    void setMiniOnTop(bool on);

    /// The seam to the window manager: how a mode change moves the window (default: the content
    /// is swapped at once) and who hears of a new `miniOnTop` (default: nobody).
    void setModeTransition(ModeTransition transition);
    void setMiniOnTopHandler(std::function<void(bool)> handler);

signals:
    void errorMessageChanged(const QString&);
    void showAllLanesChanged(bool);
    void showSettingsChanged(bool);
    void modeChanged();
    void shownModeChanged();
    void miniOnTopChanged(bool);

private:
    SettingsFile& settings_;
    ModeTransition modeTransition_;
    std::function<void(bool)> miniOnTopHandler_;
    QString errorMessage_;
    bool showAllLanes_ = false;
    bool showSettings_ = false;
    PlayerMode mode_ = PlayerMode::full;
    PlayerMode shownMode_ = PlayerMode::full;
    bool miniOnTop_ = true;
};

}  // namespace corvatune
