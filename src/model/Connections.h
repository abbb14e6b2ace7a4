#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "platform/audio/SoundServerConnection.h"
#include "sensing/PrometheusPoller.h"

namespace corvatune {

class EngineSession;
class FleetStatus;
class LiveMidiOut;
class SettingsFile;
struct RestoredSettings;

/// What the music is connected to: the sound server's output it plays on, live MIDI out, and
/// where its figures come from (this computer or the fleet a Prometheus server watches). Each
/// choice is stored when the user makes it. Main thread only.
class Connections : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool midiOut READ midiOut WRITE setMidiOut NOTIFY midiOutChanged)
    Q_PROPERTY(QString midiOutProblem READ midiOutProblem NOTIFY midiOutChanged)
    Q_PROPERTY(QString listenTo READ listenTo WRITE setListenTo NOTIFY listenToChanged)

public:
    using ListOutputs = std::function<std::optional<SoundServerOutputs>()>;

    /// Plays through `session`'s engine and stores in `settings`; both must outlive it, as must
    /// `midiOut` (none: the MIDI out setting is only remembered). `listOutputs` lists the sound
    /// server's outputs; the real server when empty.
    Connections(EngineSession& session, SettingsFile& settings, LiveMidiOut* midiOut, ListOutputs listOutputs,
                QObject* parent = nullptr);
    ~Connections() override;

    /// Plays on the stored output, turns MIDI out on when it was, and remembers the stored fleet
    /// for `startListening`.
    void restore(const RestoredSettings& restored);
    /// Makes the music come from `fleetForThisRun` (`--prometheus`), which then shows as the
    /// choice but leaves the stored one alone; without it, from the stored choice.
    void startListening(const std::optional<PrometheusPoller::Options>& fleetForThisRun);

    /// The sound server's output the music plays on, by its name; empty for the system default.
    QString output() const { return output_; }
    /// Plays on the output named `name` ("" the system default) and stores the choice.
    void setOutput(const QString& name);
    /// Plays on `name` for this run only, leaving the stored choice alone (`--output`).
    void useOutputForThisRun(const QString& name);
    /// The sound server's outputs and its default, asked for now: it may block for up to half a
    /// second. Nothing without a server.
    std::optional<SoundServerOutputs> listOutputs() const;

    /// True while live MIDI out plays. Asking for it stores the wish; when no JACK server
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
    /// The fleet the music comes from, or none for this computer; `fleetChanged` says when it is
    /// replaced, and the one before is gone by then.
    const FleetStatus* fleet() const { return fleet_.get(); }

signals:
    void outputChanged(const QString&);
    void midiOutChanged();
    void listenToChanged(const QString&);
    void fleetChanged();

private:
    void showMidiOut(bool on, const QString& problem);
    void watchMidiOut();
    void checkMidiOut();
    void listen(const std::optional<PrometheusPoller::Options>& fleet);

    EngineSession& session_;
    SettingsFile& settings_;
    LiveMidiOut* midiOutput_;
    ListOutputs listOutputs_;
    QString output_;
    bool midiOut_ = false;
    QString midiOutProblem_;
    QTimer midiOutWatch_;
    QString listenTo_;
    QString listening_;  // the address the music comes from now, "" for this computer
    std::unique_ptr<FleetStatus> fleet_;
};

}  // namespace corvatune
