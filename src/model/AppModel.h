#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/EngineFactory.h"
#include "model/PlayerMode.h"
#include "music/Instrument.h"
#include "music/LiveSnapshot.h"
#include "music/Scale.h"
#include "platform/audio/SoundServerConnection.h"
#include "sensing/PrometheusPoller.h"
#include "sensing/StressLevel.h"

class QSettings;

namespace corvatune {

class FleetStatus;
class LiveMidiOut;

class Conductor;
class LiveState;
class SpectrumAnalyzer;
class StressTester;
class SynthControl;

/// What an AppModel is built with besides its engine.
struct AppModelOptions {
    /// The INI file of the persisted settings; empty means `defaultSettingsPath()`.
    QString settingsPath;
    /// Also receives every block of the master output, on the tap thread, before the
    /// analysis (which it does not depend on). Must hand its work on quickly.
    EngineFactory::OutputConsumer hearOutput;
    /// Live MIDI out, whose listener the factory's conductor hears; it must outlive the
    /// model. None: the MIDI out setting is only remembered.
    LiveMidiOut* midiOut = nullptr;
    /// Lists the sound server's outputs for the settings; the real server when empty.
    std::function<std::optional<SoundServerOutputs>()> listOutputs;
    /// The fleet the music comes from for this run (`--prometheus`): `listenTo` shows its address,
    /// and the stored choice is left alone until the user makes another.
    std::optional<PrometheusPoller::Options> fleetForThisRun;
};

/// The single observable model of the program. It owns and wires the engine (live state, synth
/// engine, conductor, spectrum analyser, stress tester), holds every user setting as a property
/// that notifies when its value changes and forwards every assignment to the engine part it
/// concerns, persists the settings in an INI file, and keeps the transport state,
/// the window mode and a little view state.
///
/// Assigning a property always runs its side effect (forwarding and persisting), even when the
/// value does not change; the NOTIFY signal fires only on a real change. `mode` is the exception:
/// its window transition runs only when the value really changes.
///
/// Threads: every member belongs to the main thread. The output-tap consumer the model installs
/// runs on the engine's tap thread and touches only the live state (under its lock), the
/// analyser (that thread alone) and the synth's volume (under the synth's own lock). Transport
/// reports arrive on the main thread through the Qt event loop.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool visualsActive READ visualsActive NOTIFY visualsActiveChanged)
    Q_PROPERTY(bool autoBPM READ autoBPM WRITE assignAutoBPM NOTIFY autoBPMChanged)
    Q_PROPERTY(double manualBPM READ manualBPM WRITE setManualBPM NOTIFY manualBPMChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(double sensitivity READ sensitivity WRITE setSensitivity NOTIFY sensitivityChanged)
    Q_PROPERTY(std::set<corvatune::Instrument> muted READ muted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(qint64 rootPC READ rootPC WRITE setRootPC NOTIFY rootPCChanged)
    Q_PROPERTY(corvatune::Scale scale READ scale WRITE setScale NOTIFY scaleChanged)
    Q_PROPERTY(corvatune::StressLevel stress READ stress WRITE setStress NOTIFY stressChanged)
    Q_PROPERTY(bool idleFade READ idleFade WRITE setIdleFade NOTIFY idleFadeChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showAllLanes READ showAllLanes WRITE setShowAllLanes NOTIFY showAllLanesChanged)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
    Q_PROPERTY(corvatune::PlayerMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(corvatune::PlayerMode shownMode READ shownMode NOTIFY shownModeChanged)
    Q_PROPERTY(bool miniOnTop READ miniOnTop WRITE setMiniOnTop NOTIFY miniOnTopChanged)
    Q_PROPERTY(bool midiOut READ midiOut WRITE setMidiOut NOTIFY midiOutChanged)
    Q_PROPERTY(QString midiOutProblem READ midiOutProblem NOTIFY midiOutChanged)
    Q_PROPERTY(QString listenTo READ listenTo WRITE setListenTo NOTIFY listenToChanged)

public:
    using OutputConsumer = EngineFactory::OutputConsumer;
    /// Moves the window to `mode`; calls `swapContent` when the content should change.
    using ModeTransition = std::function<void(PlayerMode mode, bool miniOnTop, std::function<void()> swapContent)>;

    using Options = AppModelOptions;

    /// Builds the engine, restores the settings, applies them and starts the conductor's timer.
    /// Playback stays off until `togglePlayback`.
    explicit AppModel(EngineFactory factory, Options options = {}, QObject* parent = nullptr);
    ~AppModel() override;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    /// `Corvatune/Corvatune.conf` under the user's configuration directory (XDG_CONFIG_HOME
    /// when set, else ~/.config).
    static QString defaultSettingsPath();

    // Properties.
    bool isPlaying() const { return isPlaying_; }
    bool visualsActive() const { return visualsActive_; }
    bool autoBPM() const { return autoBPM_; }
    void assignAutoBPM(bool on);
    double manualBPM() const { return manualBPM_; }
    void setManualBPM(double bpm);
    double volume() const { return volume_; }
    void setVolume(double volume);
    double sensitivity() const { return sensitivity_; }
    void setSensitivity(double sensitivity);
    const std::set<Instrument>& muted() const { return muted_; }
    void setMuted(std::set<Instrument> muted);
    qint64 rootPC() const { return rootPC_; }
    /// The views offer only the twelve roots; anything else is reduced to 0…11 first.
    void setRootPC(qint64 rootPC);
    Scale scale() const { return scale_; }
    void setScale(Scale scale);
    StressLevel stress() const { return stress_; }
    void setStress(StressLevel level);
    bool idleFade() const { return idleFade_; }
    void setIdleFade(bool on);
    /// Empty while no error is shown.
    QString errorMessage() const { return errorMessage_; }
    void setErrorMessage(const QString& message);
    bool showAllLanes() const { return showAllLanes_; }
    void setShowAllLanes(bool on);
    bool showSettings() const { return showSettings_; }
    void setShowSettings(bool on);
    PlayerMode mode() const { return mode_; }
    void setMode(PlayerMode mode);
    PlayerMode shownMode() const { return shownMode_; }
    bool miniOnTop() const { return miniOnTop_; }
    void setMiniOnTop(bool on);
    /// The sound server's output the music plays on, by its name; empty for the system default.
    QString output() const { return output_; }
    /// Plays on the output named `name` ("" the system default) and stores the choice.
    void setOutput(const QString& name);
    /// Plays on `name` for this run only, leaving the stored choice alone (`--output`).
    void useOutputForThisRun(const QString& name);
    /// The sound server's outputs and its default, asked for now: it may block for up to half a
    /// second. Nothing without a server.
    std::optional<SoundServerOutputs> listOutputs() const;
    /// True while live MIDI out plays. Asking for it persists the wish; when no JACK server
    /// takes it, it stays off and `midiOutProblem` says why. A server that goes away while it
    /// plays turns it off the same way.
    bool midiOut() const { return midiOut_; }
    void setMidiOut(bool on);
    /// Why MIDI out is off against the user's wish, e.g. "no JACK server is running"; empty otherwise.
    QString midiOutProblem() const { return midiOutProblem_; }
    /// The Prometheus server whose fleet the music comes from, by its address; empty for this
    /// computer.
    QString listenTo() const { return listenTo_; }
    /// Makes the music come from the fleet at `address` ("" this computer) from the next step
    /// on, and stores the choice; an address the Prometheus client refuses means this computer.
    /// The views hear `fleetChanged` when the source changes.
    void setListenTo(const QString& address);

    // Operations of the views and the shell.
    /// Leaving automatic tempo continues at the tempo that is playing (rounded, 60…180).
    void setAutoBPM(bool on);
    void togglePlayback();
    void toggleMute(Instrument instrument);
    void toggleMode();
    void setWindowVisible(bool visible);
    /// One label per CPU core of the core map: note name and octave of its melody key, or empty.
    std::vector<std::string> coreNoteNames(std::size_t count) const;
    /// The status line of the player bar and the mini player.
    std::string nowPlayingStatus(const LiveSnapshot& snap) const;
    void systemWillSleep();
    /// The fleet the music comes from, or none for this computer; `fleetChanged` says when it is
    /// replaced, and the one before is gone by then.
    const FleetStatus* fleet() const { return fleet_.get(); }
    void systemDidWake();
    /// Fades the music out and stops the engine; blocks until done.
    void shutDown();
    /// Blocks until the conductor has done what was asked of it so far.
    void settle();
    /// For the machine's sleep announcement: fades the music out over about 50 ms (when it
    /// plays), then `systemWillSleep` and `settle`, so the engine is silent and stopped when it
    /// returns; the master volume is back at `volume` for the wake.
    void fadeOutForSleep();

    /// The seam to the window manager: how a mode change moves the window (default: the content
    /// is swapped at once) and who hears of a new `miniOnTop` (default: nobody).
    void setModeTransition(ModeTransition transition);
    void setMiniOnTopHandler(std::function<void(bool)> handler);

    /// What went wrong quietly so far, for the env-gated diagnostics: steps played late, clock
    /// resynchronisations after a stall, and output underruns.
    struct Faults {
        std::int64_t lateSteps = 0;
        std::int64_t resyncs = 0;
        std::uint64_t underruns = 0;
    };
    Faults faults() const;
    /// The memory the sound caches hold (bounded; it grows as new notes and lengths are heard),
    /// so that a soak run can tell it from a leak. Any thread.
    std::int64_t soundCacheBytes() const;

    LiveState& live() { return *live_; }
    const Clock& clock() const { return *clock_; }
    /// The number of the latest play/pause request.
    std::int64_t transportCommand() const { return transportCommand_; }

signals:
    /// Something the user should know while the music goes on (the chosen output went away).
    void audioNotice(const QString& message);
    void isPlayingChanged(bool);
    void visualsActiveChanged(bool);
    void autoBPMChanged(bool);
    void manualBPMChanged(double);
    void volumeChanged(double);
    void sensitivityChanged(double);
    void mutedChanged();
    void rootPCChanged(qint64);
    void scaleChanged();
    void stressChanged();
    void idleFadeChanged(bool);
    void outputChanged(const QString&);
    void errorMessageChanged(const QString&);
    void showAllLanesChanged(bool);
    void showSettingsChanged(bool);
    void modeChanged();
    void shownModeChanged();
    void miniOnTopChanged(bool);
    void midiOutChanged();
    void listenToChanged(const QString&);
    void fleetChanged();

private:
    void installOutputTap(EngineFactory& factory, OutputConsumer hearOutput);
    void restoreSettings();
    void applySettingsToEngine();
    void pushTempo();
    void pushKey();
    void receiveTransport(bool playing, std::int64_t command, std::optional<std::string> error);
    void setIsPlaying(bool playing);
    void persist(std::string_view key, const std::string& text);
    void showMidiOut(bool on, const QString& problem);
    void watchMidiOut();
    void checkMidiOut();
    void listen(const std::optional<PrometheusPoller::Options>& fleet);

    const Clock* clock_;
    // Declared in the order they are built; torn down in reverse, so the conductor goes first
    // and the synth (with its tap thread) goes before the live state and the analyser it feeds.
    std::unique_ptr<LiveState> live_;
    std::unique_ptr<SpectrumAnalyzer> analyzer_;
    std::unique_ptr<StressTester> stresser_;
    std::unique_ptr<QSettings> defaults_;
    std::unique_ptr<SynthControl> synth_;
    std::shared_ptr<Conductor> conductor_;
    bool persist_ = true;
    std::int64_t transportCommand_ = 0;
    ModeTransition modeTransition_;
    std::function<void(bool)> miniOnTopHandler_;

    bool isPlaying_ = false;
    bool visualsActive_ = true;
    bool autoBPM_ = true;
    double manualBPM_ = 100;
    double volume_ = 0.75;
    double sensitivity_ = 1.5;
    std::set<Instrument> muted_;
    qint64 rootPC_ = 9;
    Scale scale_ = Scale::minorPent;
    StressLevel stress_ = StressLevel::off;
    bool idleFade_ = true;
    QString errorMessage_;
    bool showAllLanes_ = false;
    bool showSettings_ = false;
    PlayerMode mode_ = PlayerMode::full;
    PlayerMode shownMode_ = PlayerMode::full;
    bool miniOnTop_ = true;
    QString output_;
    std::function<std::optional<SoundServerOutputs>()> listOutputs_;
    LiveMidiOut* midiOutput_ = nullptr;
    bool midiOut_ = false;
    QString midiOutProblem_;
    QTimer midiOutWatch_;
    QString listenTo_;
    QString listening_;  // the address the music comes from now, "" for this computer
    std::unique_ptr<FleetStatus> fleet_;
};

}  // namespace corvatune
