/*
 * Holds the window's state and reports its changes. A mode switch has two steps: mode_ changes at
 * once, while shownMode_ follows when swapContent runs, either directly or whenever the installed
 * transition calls it.
 */
#include "model/WindowState.h"

#include <QPointer>
#include <string>

#include "model/SettingsFile.h"
#include "model/SettingsRestore.h"

namespace corvatune {

WindowState::WindowState(SettingsFile& settings, QObject* parent) : QObject(parent), settings_(settings) {}

void WindowState::restore(const RestoredSettings& restored) {
    // Goes through the setter, so a handler installed beforehand also hears the restored value.
    if (restored.miniOnTop) setMiniOnTop(*restored.miniOnTop);
}

void WindowState::setErrorMessage(const QString& message) {
    if (message == errorMessage_) return;
    errorMessage_ = message;
    emit errorMessageChanged(message);
}

void WindowState::setShowAllLanes(bool on) {
    if (on == showAllLanes_) return;
    showAllLanes_ = on;
    emit showAllLanesChanged(on);
}

void WindowState::setShowSettings(bool on) {
    if (on == showSettings_) return;
    showSettings_ = on;
    emit showSettingsChanged(on);
}

void WindowState::setMode(PlayerMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    emit modeChanged();
    // A window animation may land after this object is gone.
    QPointer<WindowState> weak(this);
    auto swapContent = [weak, mode] {
        // Skipping a mode already shown makes a repeated call harmless and keeps the signal to
        // real changes.
        if (!weak || weak->shownMode_ == mode) return;
        weak->shownMode_ = mode;
        emit weak->shownModeChanged();
    };
    if (modeTransition_) {
        modeTransition_(mode, miniOnTop_, std::move(swapContent));
    } else {
        swapContent();
    }
}

void WindowState::toggleMode() { setMode(mode_ == PlayerMode::full ? PlayerMode::mini : PlayerMode::full); }

void WindowState::setMiniOnTop(bool on) {
    const bool changed = on != miniOnTop_;
    miniOnTop_ = on;
    // Stored and handed on even when unchanged, so assigning the current value again reapplies it
    // to the window; only the signal depends on a change.
    settings_.write(SettingsKeys::miniOnTop, std::string(formatSettingBool(on)));
    if (miniOnTopHandler_) miniOnTopHandler_(on);
    if (changed) emit miniOnTopChanged(on);
}

void WindowState::setModeTransition(ModeTransition transition) { modeTransition_ = std::move(transition); }

// Installing a handler does not call it; it first hears a value at the next setMiniOnTop.
void WindowState::setMiniOnTopHandler(std::function<void(bool)> handler) { miniOnTopHandler_ = std::move(handler); }

}  // namespace corvatune
