#include "model/AppModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/SpectrumAnalyzer.h"
#include "audio/SynthControl.h"
#include "music/FigureSources.h"
#include "model/FleetStatus.h"
#include "model/LiveMidiOut.h"
#include "model/SettingsRestore.h"
#include "music/Conductor.h"
#include "music/LiveState.h"
#include "music/Music.h"
#include "platform/PcmBuffer.h"
#include "sensing/CoreRoles.h"
#include "sensing/CoreTopology.h"
#include "sensing/StressTester.h"

namespace corvatune {
namespace {

constexpr double kSampleRate = 44100.0;

QString keyName(std::string_view key) { return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())); }

// An INI store hands back text, a list (when the text had commas) or, for hand-written
// "@Variant(...)" values, something else entirely: all of it is turned into text here.
std::optional<std::string> storedText(const QSettings& settings, std::string_view key) {
    const QVariant value = settings.value(keyName(key));
    if (!value.isValid()) return std::nullopt;
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(',')).toStdString();
    return value.toString().toStdString();
}

// What the settings' choice of a server asks of its poller: the usual interval and series.
PrometheusPoller::Options fleetAt(const QString& address) {
    PrometheusPoller::Options options;
    options.url = address.toStdString();
    return options;
}

}  // namespace

AppModel::AppModel(EngineFactory factory, Options options, QObject* parent)
    : QObject(parent), clock_(factory.clock), listOutputs_(std::move(options.listOutputs)), midiOutput_(options.midiOut) {
    // 1. The shared state, the analyser, the stress tester and the settings store.
    live_ = std::make_unique<LiveState>(*clock_);
    analyzer_ = std::make_unique<SpectrumAnalyzer>();
    stresser_ = factory.makeStresser ? factory.makeStresser() : std::make_unique<StressTester>();
    const QString path = options.settingsPath.isEmpty() ? defaultSettingsPath() : options.settingsPath;
    defaults_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // 2. The synth engine, 44.1 kHz mono and stereo.
    synth_ = factory.makeSynth(PcmFormat{kSampleRate, 1}, PcmFormat{kSampleRate, 2});
    // 3. The output tap.
    installOutputTap(factory, std::move(options.hearOutput));
    // 4. The conductor; its reports are posted to this object's (the main) thread.
    conductor_ = factory.makeConductor(*synth_, *live_, [this](std::function<void()> job) {
        QMetaObject::invokeMethod(this, std::move(job), Qt::QueuedConnection);
    });
    connect(&midiOutWatch_, &QTimer::timeout, this, &AppModel::checkMidiOut);
    // 5, 6. The persisted settings, then every setting applied to the engine.
    restoreSettings();
    applySettingsToEngine();
    // The command line's fleet wins for this run, and shows as the choice, but leaves the stored
    // one alone.
    if (options.fleetForThisRun) {
        listenTo_ = QString::fromStdString(options.fleetForThisRun->url);
        listen(options.fleetForThisRun);
    } else if (!listenTo_.isEmpty()) {
        listen(fleetAt(listenTo_));
    }
    // 7. The transport report, holding the model weakly.
    QPointer<AppModel> weak(this);
    conductor_->setOnTransport([weak](bool playing, std::int64_t command, std::optional<std::string> error) {
        if (weak) weak->receiveTransport(playing, command, std::move(error));
    });
    conductor_->setOnNotice([weak](const std::string& message) {
        if (weak) emit weak->audioNotice(QString::fromStdString(message));
    });
    // 8. The timer at the slow cadence; playback waits for the user.
    conductor_->start();
}

AppModel::~AppModel() {
    // The conductor's queue may still run a job that uses the synth or the live state: it must
    // be quiet before they go.
    shutDown();
    conductor_.reset();
}

std::int64_t AppModel::soundCacheBytes() const { return conductor_->soundBytes(); }

AppModel::Faults AppModel::faults() const {
    return Faults{conductor_->lateSteps(), conductor_->resyncs(), synth_->outputUnderruns()};
}

QString AppModel::defaultSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Corvatune/Corvatune.conf");
}

void AppModel::installOutputTap(EngineFactory& factory, OutputConsumer hearOutput) {
    if (!factory.installOutputTap) return;
    factory.installOutputTap(*synth_, [live = live_.get(), analyzer = analyzer_.get(), synth = synth_.get(),
                                       hear = std::move(hearOutput)](SharedPcmBuffer buffer) {
        if (!buffer) return;
        if (hear) hear(buffer);
        if (!live->isAnalysisEnabled()) return;
        const float v = synth->volume();
        // The analysis runs without the live state's lock; only the store takes it.
        const SpectrumAnalyzer::Analysis analysis = analyzer->analyze(*buffer, 1.0f / std::max(v, 0.1f));
        const float vAfter = synth->volume();
        live->storeAnalysis(analysis.bands, analysis.wave, analysis.level,
                            std::min(analysis.level / std::max(vAfter, 0.1f), 1.0f));
    });
}

void AppModel::restoreSettings() {
    const RestoredSettings restored =
        corvatune::restoreSettings([this](std::string_view key) { return storedText(*defaults_, key); });
    if (restored.volume) setVolume(*restored.volume);
    if (restored.sensitivity) setSensitivity(*restored.sensitivity);
    if (restored.rootPC) setRootPC(*restored.rootPC);
    if (restored.scale) setScale(*restored.scale);
    if (restored.autoBPM) assignAutoBPM(*restored.autoBPM);
    if (restored.manualBPM) setManualBPM(*restored.manualBPM);
    if (restored.miniOnTop) setMiniOnTop(*restored.miniOnTop);
    if (restored.idleFade) setIdleFade(*restored.idleFade);
    if (restored.output) setOutput(QString::fromStdString(*restored.output));
    if (restored.midiOut) setMidiOut(*restored.midiOut);
    // Applied by the constructor, once it knows whether the command line names a fleet.
    if (restored.listenTo) listenTo_ = QString::fromStdString(*restored.listenTo);
}

void AppModel::applySettingsToEngine() {
    synth_->setVolume(static_cast<float>(volume_));
    conductor_->setSensitivity(sensitivity_);
    conductor_->setIdleFade(idleFade_);
    pushKey();
    pushTempo();
}

void AppModel::persist(std::string_view key, const std::string& text) {
    if (!persist_) return;
    // Writing what the file already says would only rewrite it.
    if (storedText(*defaults_, key) == text) return;
    defaults_->setValue(keyName(key), QString::fromStdString(text));
}

void AppModel::pushTempo() { conductor_->setManualBPM(autoBPM_ ? std::nullopt : std::optional<double>(manualBPM_)); }

void AppModel::pushKey() { conductor_->setKey(static_cast<int>(rootPC_), scale_); }

// ---- Properties ----

void AppModel::setIsPlaying(bool playing) {
    const bool changed = playing != isPlaying_;
    isPlaying_ = playing;
    if (changed) emit isPlayingChanged(playing);
}

void AppModel::assignAutoBPM(bool on) {
    const bool changed = on != autoBPM_;
    autoBPM_ = on;
    pushTempo();
    persist(SettingsKeys::autoBPM, std::string(formatSettingBool(on)));
    if (changed) emit autoBPMChanged(on);
}

void AppModel::setManualBPM(double bpm) {
    const bool changed = bpm != manualBPM_;
    manualBPM_ = bpm;
    pushTempo();
    persist(SettingsKeys::manualBPM, formatSettingNumber(bpm));
    if (changed) emit manualBPMChanged(bpm);
}

void AppModel::setVolume(double volume) {
    const bool changed = volume != volume_;
    volume_ = volume;
    synth_->setVolume(static_cast<float>(volume));
    persist(SettingsKeys::volume, formatSettingNumber(volume));
    if (changed) emit volumeChanged(volume);
}

void AppModel::setSensitivity(double sensitivity) {
    const bool changed = sensitivity != sensitivity_;
    sensitivity_ = sensitivity;
    conductor_->setSensitivity(sensitivity);
    persist(SettingsKeys::sensitivity, formatSettingNumber(sensitivity));
    if (changed) emit sensitivityChanged(sensitivity);
}

void AppModel::setMuted(std::set<Instrument> muted) {
    const bool changed = muted != muted_;
    muted_ = std::move(muted);
    conductor_->setMuted(muted_);
    if (changed) emit mutedChanged();
}

void AppModel::setRootPC(qint64 rootPC) {
    rootPC = reducedPitchClass(rootPC);  // note names are indexed by it
    const bool changed = rootPC != rootPC_;
    rootPC_ = rootPC;
    pushKey();
    persist(SettingsKeys::rootPC, std::to_string(rootPC));
    if (changed) emit rootPCChanged(rootPC);
}

void AppModel::setScale(Scale scale) {
    const bool changed = scale != scale_;
    scale_ = scale;
    pushKey();
    persist(SettingsKeys::scale, std::string(displayName(scale)));
    if (changed) emit scaleChanged();
}

void AppModel::setStress(StressLevel level) {
    const bool changed = level != stress_;
    stress_ = level;
    stresser_->apply(level);
    if (changed) emit stressChanged();
}

void AppModel::setIdleFade(bool on) {
    const bool changed = on != idleFade_;
    idleFade_ = on;
    conductor_->setIdleFade(on);
    persist(SettingsKeys::idleFade, std::string(formatSettingBool(on)));
    if (changed) emit idleFadeChanged(on);
}

void AppModel::setOutput(const QString& name) {
    useOutputForThisRun(name);
    persist(SettingsKeys::output, output_.toStdString());
}

void AppModel::useOutputForThisRun(const QString& name) {
    const std::string text = name.toStdString();
    const QString chosen = isOutputName(text) ? name : QString();
    synth_->chooseOutput(chosen.toStdString());
    if (chosen == output_) return;
    output_ = chosen;
    emit outputChanged(output_);
}

std::optional<SoundServerOutputs> AppModel::listOutputs() const {
    return listOutputs_ ? listOutputs_() : listSoundServerOutputs(0.5);
}

void AppModel::setErrorMessage(const QString& message) {
    if (message == errorMessage_) return;
    errorMessage_ = message;
    emit errorMessageChanged(message);
}

void AppModel::setShowAllLanes(bool on) {
    if (on == showAllLanes_) return;
    showAllLanes_ = on;
    emit showAllLanesChanged(on);
}

void AppModel::setShowSettings(bool on) {
    if (on == showSettings_) return;
    showSettings_ = on;
    emit showSettingsChanged(on);
}

void AppModel::setMode(PlayerMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    emit modeChanged();
    QPointer<AppModel> weak(this);
    auto swapContent = [weak, mode] {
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

void AppModel::setMiniOnTop(bool on) {
    const bool changed = on != miniOnTop_;
    miniOnTop_ = on;
    persist(SettingsKeys::miniOnTop, std::string(formatSettingBool(on)));
    if (miniOnTopHandler_) miniOnTopHandler_(on);
    if (changed) emit miniOnTopChanged(on);
}

void AppModel::setMidiOut(bool on) {
    persist(SettingsKeys::midiOut, std::string(formatSettingBool(on)));
    if (midiOutput_ == nullptr) return showMidiOut(on, {});
    if (!on) {
        midiOutput_->turnOff();
        return showMidiOut(false, {});
    }
    const std::string error = midiOutput_->turnOn();
    if (!error.empty()) return showMidiOut(false, QString::fromStdString(error));
    showMidiOut(true, {});
    watchMidiOut();
}

void AppModel::showMidiOut(bool on, const QString& problem) {
    if (on == midiOut_ && problem == midiOutProblem_) return;
    midiOut_ = on;
    midiOutProblem_ = problem;
    emit midiOutChanged();
}

// libjack reports a server that went away on its own thread; the model looks twice a second.
void AppModel::watchMidiOut() {
    if (midiOutWatch_.isActive()) return;
    midiOutWatch_.setInterval(500);
    midiOutWatch_.start();
}

void AppModel::checkMidiOut() {
    if (midiOutput_ == nullptr || (midiOutput_->isOn() && !midiOutput_->checkLost())) return;
    midiOutWatch_.stop();
    if (midiOut_) showMidiOut(false, QStringLiteral("the JACK server has shut down"));
}

void AppModel::setListenTo(const QString& address) {
    const QString chosen = isPrometheusAddress(address.toStdString()) ? address : QString();
    persist(SettingsKeys::listenTo, chosen.toStdString());
    listen(chosen.isEmpty() ? std::nullopt : std::optional(fleetAt(chosen)));
    if (chosen == listenTo_) return;
    listenTo_ = chosen;
    emit listenToChanged(chosen);
}

void AppModel::listen(const std::optional<PrometheusPoller::Options>& fleet) {
    const QString address = fleet ? QString::fromStdString(fleet->url) : QString();
    if (address == listening_) return;
    listening_ = address;
    // The model lets go of the old poller first: the conductor then holds the last reference
    // and drops it off the main thread, as ending a poller waits for its request in flight.
    fleet_.reset();
    if (!fleet) {
        conductor_->useMetricsSource(thisComputersFigures());
    } else {
        auto poller = std::make_shared<PrometheusPoller>(*fleet);
        fleet_ = std::make_unique<FleetStatus>(poller);
        conductor_->useMetricsSource(fleetFigures(poller));
    }
    emit fleetChanged();
}

void AppModel::setModeTransition(ModeTransition transition) { modeTransition_ = std::move(transition); }

void AppModel::setMiniOnTopHandler(std::function<void(bool)> handler) { miniOnTopHandler_ = std::move(handler); }

// ---- Operations ----

void AppModel::setAutoBPM(bool on) {
    if (!on) {
        const LiveSnapshot snap = live_->readFrame(clock_->now());
        if (snap.bpm > 0) setManualBPM(std::clamp(std::round(snap.bpm), 60.0, 180.0));
    }
    assignAutoBPM(on);
}

void AppModel::togglePlayback() {
    setIsPlaying(!isPlaying_);
    transportCommand_ += 1;
    conductor_->setPlaying(isPlaying_, transportCommand_);
}

void AppModel::toggleMute(Instrument instrument) {
    std::set<Instrument> muted = muted_;
    if (!muted.erase(instrument)) muted.insert(instrument);
    setMuted(std::move(muted));
}

void AppModel::toggleMode() { setMode(mode_ == PlayerMode::full ? PlayerMode::mini : PlayerMode::full); }

void AppModel::setWindowVisible(bool visible) {
    if (visible == visualsActive_) return;
    visualsActive_ = visible;
    live_->setAnalysisEnabled(visible);
    emit visualsActiveChanged(visible);
}

std::vector<std::string> AppModel::coreNoteNames(std::size_t count) const {
    const CoreRoles& detected = fleet_ ? fleet_->roles() : CoreRoles::detected();
    const CoreRoles roles = count == detected.keyOfCore.size()
                                ? detected
                                : CoreRoles(CoreTopology::allPerformance(static_cast<int>(count)));
    const std::array<int, 8> keys = Music::melodyNotes(static_cast<int>(rootPC_), scale_);
    std::vector<std::string> names;
    names.reserve(roles.keyOfCore.size());
    for (const std::optional<int>& key : roles.keyOfCore) {
        if (!key || *key < 0 || *key >= static_cast<int>(keys.size())) {
            names.emplace_back();
            continue;
        }
        const int note = keys[static_cast<std::size_t>(*key)];
        names.push_back(std::string(Music::noteNames[static_cast<std::size_t>(note % 12)]) +
                        std::to_string(note / 12 - 1));
    }
    return names;
}

std::string AppModel::nowPlayingStatus(const LiveSnapshot& snap) const {
    if (!isPlaying_) return "Paused";
    if (snap.idle) return "Idle \u00B7 waiting for activity";
    return "Key of " + std::string(Music::noteNames[static_cast<std::size_t>(rootPC_)]) + " \u00B7 " + snap.chord;
}

void AppModel::systemWillSleep() { conductor_->systemWillSleep(); }

void AppModel::systemDidWake() { conductor_->systemDidWake(); }

void AppModel::shutDown() {
    if (conductor_) conductor_->shutDown();
}

void AppModel::settle() {
    if (conductor_) conductor_->queue().sync([] {});
}

void AppModel::fadeOutForSleep() {
    if (isPlaying_) {
        // The same steps as the conductor's fade at shut-down: six of them, 8 ms apart.
        for (int step = 5; step >= 0; --step) {
            synth_->setVolume(static_cast<float>(volume_ * step / 6.0));
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
    }
    systemWillSleep();
    settle();
    synth_->setVolume(static_cast<float>(volume_));
}

void AppModel::receiveTransport(bool playing, std::int64_t command, std::optional<std::string> error) {
    if (error) setErrorMessage(QString::fromStdString(*error));
    if (command == transportCommand_ && playing != isPlaying_) setIsPlaying(playing);
}

}  // namespace corvatune
