#pragma once

// An application model on virtual time: a recording synth, a conductor with scripted figures,
// the output-tap consumer caught for the test, and a settings file in a temporary directory.

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "conductor/ConductorRig.h"
#include "model/AppModel.h"
#include "platform/VirtualTimeline.h"

namespace corvatune::testing {

class ModelRig {
public:
    ModelRig() : settingsPath_(directory_.filePath("Corvatune/Corvatune.conf")) {}
    ~ModelRig() {
        model.reset();
        timeline.runDue();
    }

    /// Writes the settings file the next model reads; `bytes` may be anything.
    void writeSettings(const QByteArray& bytes) {
        QDir().mkpath(directory_.filePath("Corvatune"));
        QFile file(settingsPath_);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }
    QByteArray settingsBytes() const {
        QFile file(settingsPath_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool settingsFileExists() const { return QFile::exists(settingsPath_); }
    const QString& settingsPath() const { return settingsPath_; }
    QString configHome() const { return directory_.path(); }

    /// What the sound server offers the settings' output picker: no server unless a test says so.
    std::optional<SoundServerOutputs> outputs;
    /// The fleet the next model listens to whatever its settings say (`--prometheus`).
    std::optional<PrometheusPoller::Options> fleetForThisRun;

    /// Builds the model (reading the settings file as it is now).
    AppModel& build(AppModel::OutputConsumer hearOutput = {}) {
        model = std::make_unique<AppModel>(factory(),
                                           AppModel::Options{.settingsPath = settingsPath_,
                                                             .hearOutput = std::move(hearOutput),
                                                             .midiOut = nullptr,
                                                             .listOutputs = [this] { return outputs; },
                                                             .fleetForThisRun = fleetForThisRun});
        timeline.runDue();
        return *model;
    }

    /// Lets virtual time run, then delivers what the conductor posted to the main thread.
    void run(double seconds) {
        timeline.advance(seconds);
        deliverReports();
    }
    static void deliverReports() { QCoreApplication::sendPostedEvents(); }

    EngineFactory factory() {
        EngineFactory factory;
        factory.clock = &timeline.clock();
        factory.makeSynth = [this](PcmFormat, PcmFormat) -> std::unique_ptr<SynthControl> {
            auto recording = std::make_unique<RecordingSynth>();
            recording->clock = &timeline.clock();
            synth = recording.get();
            return recording;
        };
        factory.installOutputTap = [this](SynthControl&, EngineFactory::OutputConsumer consumer) {
            tap = std::move(consumer);
        };
        factory.makeConductor = [this](SynthControl& engine, LiveState& live, Conductor::Post post) {
            figures.cores.assign(4, 0.0);
        // Hooks the conductor offers beyond these parts are optional: left out, they stay empty.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
            return Conductor::make(Conductor::Parts{
                .engine = engine,
                .live = live,
                .queue = timeline.makeQueue("conductor"),
                .postReport = std::move(post),
                .background = *background,
                .monitor = std::make_unique<ScriptedMetrics>(&figures, &script),
                .roles = CoreRoles(CoreTopology::allPerformance(4)),
                .rolesForCount = [](std::size_t count) { return CoreRoles(CoreTopology::allPerformance(int(count))); },
            });
#pragma GCC diagnostic pop
        };
        return factory;
    }

    VirtualTimeline timeline{1000.0};
    std::unique_ptr<DispatchQueue> background = timeline.makeQueue("background");
    SystemMetrics figures;
    ScriptedMetrics::Script script;
    RecordingSynth* synth = nullptr;  ///< owned by the model
    EngineFactory::OutputConsumer tap;
    std::unique_ptr<AppModel> model;

private:
    QTemporaryDir directory_;
    QString settingsPath_;
};

}  // namespace corvatune::testing
