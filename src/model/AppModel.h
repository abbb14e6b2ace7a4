#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "model/Connections.h"
#include "model/EngineFactory.h"
#include "model/EngineSession.h"
#include "model/MusicControls.h"
#include "model/SettingsFile.h"
#include "model/WindowState.h"
#include "platform/audio/SoundServerConnection.h"
#include "sensing/PrometheusPoller.h"

namespace corvatune {

class LiveMidiOut;

/// What an AppModel is built with besides its engine.
struct AppModelOptions {
    /// The INI file of the persisted settings; empty means `SettingsFile::defaultPath()`.
    QString settingsPath;
    /// Also receives every block of the master output, on the tap thread, before the
    /// analysis (which it does not depend on). Must hand its work on quickly.
    EngineFactory::OutputConsumer hearOutput;
    /// Live MIDI out, whose listener the factory's conductor hears; it must outlive the
    /// model. None: the MIDI out setting is only remembered.
    LiveMidiOut* midiOut = nullptr;
    /// Lists the sound server's outputs for the settings; the real server when empty.
    Connections::ListOutputs listOutputs;
    /// The fleet the music comes from for this run (`--prometheus`): `listenTo` shows its address,
    /// and the stored choice is left alone until the user makes another.
    std::optional<PrometheusPoller::Options> fleetForThisRun;
};

/// The program's model, built from its parts: the running engine (`session`), the music's
/// settings (`music`), what the music is connected to (`connections`) and what the window shows
/// (`window`). It builds them in order, restores the stored settings into them, and hands them
/// out; the views, the shell and the tests each use the parts they need.
///
/// Threads: main thread only, as are its parts (each says what else may touch it).
class AppModel {
public:
    using OutputConsumer = EngineFactory::OutputConsumer;
    using Options = AppModelOptions;

    /// Builds the engine, restores the settings, applies them and starts the conductor's timer.
    /// Playback stays off until `session().togglePlayback()`.
    explicit AppModel(EngineFactory factory, Options options = {});
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    EngineSession& session() { return *session_; }
    const EngineSession& session() const { return *session_; }
    MusicControls& music() { return *music_; }
    const MusicControls& music() const { return *music_; }
    Connections& connections() { return *connections_; }
    const Connections& connections() const { return *connections_; }
    WindowState& window() { return *window_; }
    const WindowState& window() const { return *window_; }

private:
    // Declared in the order they are built; torn down in reverse, so the engine (the session)
    // goes after every part that forwards to it, and the settings file last.
    SettingsFile settings_;
    std::unique_ptr<EngineSession> session_;
    std::unique_ptr<MusicControls> music_;
    std::unique_ptr<Connections> connections_;
    std::unique_ptr<WindowState> window_;
};

}  // namespace corvatune
