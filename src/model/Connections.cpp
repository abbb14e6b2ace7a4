/*
 * Keeps three choices in step with the engine: the output, live MIDI out and the source of the
 * figures. The setters store a choice and apply it, while the variants for one run apply it
 * without storing. `listenTo_` is the address shown and `listening_` the one in use; they differ
 * between `restore` and `startListening`, which has to come second. A timer runs while MIDI out is
 * on, to notice a lost server.
 */
#include "model/Connections.h"

#include "audio/SynthControl.h"
#include "model/EngineSession.h"
#include "model/FleetStatus.h"
#include "model/LiveMidiOut.h"
#include "model/SettingsFile.h"
#include "model/SettingsRestore.h"
#include "music/Conductor.h"
#include "music/FigureSources.h"

namespace corvatune {
namespace {

// What the settings' choice of a server asks of its poller: the usual interval and series.
PrometheusPoller::Options fleetAt(const QString& address) {
    PrometheusPoller::Options options;
    options.url = address.toStdString();
    return options;
}

}  // namespace

Connections::Connections(EngineSession& session, SettingsFile& settings, LiveMidiOut* midiOut, ListOutputs listOutputs,
                         QObject* parent)
    : QObject(parent), session_(session), settings_(settings), midiOutput_(midiOut), listOutputs_(std::move(listOutputs)) {
    connect(&midiOutWatch_, &QTimer::timeout, this, &Connections::checkMidiOut);
}

Connections::~Connections() = default;

void Connections::restore(const RestoredSettings& restored) {
    if (restored.output) setOutput(QString::fromStdString(*restored.output));
    if (restored.midiOut) setMidiOut(*restored.midiOut);
    // Only remembered here, so that a fleet given for this run can replace it before any poller is
    // made.
    if (restored.listenTo) listenTo_ = QString::fromStdString(*restored.listenTo);
}

void Connections::startListening(const std::optional<PrometheusPoller::Options>& fleetForThisRun) {
    if (fleetForThisRun) {
        listenTo_ = QString::fromStdString(fleetForThisRun->url);
        listen(fleetForThisRun);
    } else if (!listenTo_.isEmpty()) {
        // With no address nothing is called: the conductor keeps the figures it was built with.
        listen(fleetAt(listenTo_));
    }
}

void Connections::setOutput(const QString& name) {
    useOutputForThisRun(name);
    settings_.write(SettingsKeys::output, output_.toStdString());
}

void Connections::useOutputForThisRun(const QString& name) {
    // A refused name becomes the system default, and `setOutput` then stores that result, not the
    // name it was given. The synth is told even when the choice is unchanged; only the signal is
    // held back.
    const QString chosen = isOutputName(name.toStdString()) ? name : QString();
    session_.synth().chooseOutput(chosen.toStdString());
    if (chosen == output_) return;
    output_ = chosen;
    emit outputChanged(output_);
}

std::optional<SoundServerOutputs> Connections::listOutputs() const {
    return listOutputs_ ? listOutputs_() : listSoundServerOutputs(0.5);
}

void Connections::setMidiOut(bool on) {
    // The wish is stored before the attempt, so a failed start leaves it on in the settings while
    // `midiOut_` shows false.
    settings_.write(SettingsKeys::midiOut, std::string(formatSettingBool(on)));
    if (midiOutput_ == nullptr) return showMidiOut(on, {});
    if (!on) {
        // The timer is left running; `checkMidiOut` stops it on a later tick, once the output is
        // no longer on.
        midiOutput_->turnOff();
        return showMidiOut(false, {});
    }
    const std::string error = midiOutput_->turnOn();
    if (!error.empty()) return showMidiOut(false, QString::fromStdString(error));
    showMidiOut(true, {});
    watchMidiOut();
}

void Connections::showMidiOut(bool on, const QString& problem) {
    // Both values count: a second failure for another reason has to be announced although the
    // state stays off.
    if (on == midiOut_ && problem == midiOutProblem_) return;
    midiOut_ = on;
    midiOutProblem_ = problem;
    emit midiOutChanged();
}

// libjack reports a server that went away on its own thread; this looks twice a second.
void Connections::watchMidiOut() {
    if (midiOutWatch_.isActive()) return;
    midiOutWatch_.setInterval(500);
    midiOutWatch_.start();
}

void Connections::checkMidiOut() {
    if (midiOutput_ == nullptr || (midiOutput_->isOn() && !midiOutput_->checkLost())) return;
    midiOutWatch_.stop();
    // If `midiOut_` is already false, the user turned it off, and there is no problem to show.
    if (midiOut_) showMidiOut(false, QStringLiteral("the JACK server has shut down"));
}

void Connections::setListenTo(const QString& address) {
    const QString chosen = isPrometheusAddress(address.toStdString()) ? address : QString();
    // Stored before the comparison below, so that picking the address already shown for this run
    // makes it the stored choice.
    settings_.write(SettingsKeys::listenTo, chosen.toStdString());
    listen(chosen.isEmpty() ? std::nullopt : std::optional(fleetAt(chosen)));
    if (chosen == listenTo_) return;
    listenTo_ = chosen;
    emit listenToChanged(chosen);
}

void Connections::listen(const std::optional<PrometheusPoller::Options>& fleet) {
    const QString address = fleet ? QString::fromStdString(fleet->url) : QString();
    // Only the address is compared, so choosing the same server again keeps its poller running.
    if (address == listening_) return;
    listening_ = address;
    // The old poller is let go of first: the conductor then holds the last reference and drops
    // it off the main thread, as ending a poller waits for its request in flight.
    fleet_.reset();
    if (!fleet) {
        session_.conductor().useMetricsSource(thisComputersFigures());
    } else {
        // One poller serves both the status for the views and the conductor's figures.
        auto poller = std::make_shared<PrometheusPoller>(*fleet);
        fleet_ = std::make_unique<FleetStatus>(poller);
        session_.conductor().useMetricsSource(fleetFigures(poller));
    }
    // Sent last, so that a listener calling `fleet()` already finds the new status or none.
    emit fleetChanged();
}

}  // namespace corvatune
