#include "app/Program.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>

#include "app/AppIdentity.h"
#include "app/BatteryWatcher.h"
#include "app/BuildInfo.h"
#include "app/ListOutputsCommand.h"
#include "app/CommandLine.h"
#include "app/DiagnosticsReport.h"
#include "app/DisplayAvailable.h"
#include "app/ExportSoundCommand.h"
#include "app/HeadlessCommand.h"
#include "app/FleetOptions.h"
#include "app/HistoryCommand.h"
#include "app/MainWindow.h"
#include "app/MeasuredApplication.h"
#include "app/MetricsCommand.h"
#include "app/MprisService.h"
#include "app/RendererOption.h"
#include "app/ReplayCommand.h"
#include "app/SingleInstance.h"
#include "app/SleepWatcher.h"
#include "app/StopSignals.h"
#include "app/TestKeys.h"
#include "app/WindowManager.h"
#include "model/AppModel.h"
#include "model/LiveMidiOut.h"
#include "ui/gpu/RendererChoice.h"
#include "ui/theme/FrameClock.h"
#include "ui/theme/ToolTipStyle.h"
#include "ui/views/FrameStatistics.h"
#include "ui/views/RootView.h"
#include "ui/views/StartState.h"
#include "ui/views/WindowVisibility.h"

namespace corvatune {
namespace {

/// One window per session: a second start brings the first to the front and ends. The exit
/// status when this start should end, nothing when it opens the window.
std::optional<int> claimTheWindow(SingleInstance& instance) {
    switch (instance.claim()) {
        case SingleInstance::Claim::first:
            return std::nullopt;
        case SingleInstance::Claim::handedOver:
            return 0;
        case SingleInstance::Claim::failed:
            break;
    }
    std::fputs("corvatune: a Corvatune window is already open but does not answer\n", stderr);
    return 1;
}

int runWindow(const CommandLine& command, int argc, char** argv) {
    std::string error;
    const auto fleetOptions = parseFleetOptions(command, error);
    const auto renderer = error.empty() ? parseRendererOption(command, error) : std::nullopt;
    if (!error.empty()) {
        std::fprintf(stderr, "corvatune: %s\n", error.c_str());
        return 2;
    }
    // Qt aborts when it cannot reach a display; say so plainly before it gets the chance.
    if (!displayAvailable()) {
        std::fputs("corvatune: no display available (DISPLAY and WAYLAND_DISPLAY are unset)\n", stderr);
        return 1;
    }
    MeasuredApplication app(argc, argv);
    QApplication::setApplicationName("Corvatune");
    QApplication::setApplicationVersion(build::kVersion);
    SingleInstance instance;
    if (const std::optional<int> ended = claimTheWindow(instance)) return *ended;
    applyDesktopIdentity();
    installToolTipStyle();
    // The conductor always hears MIDI out; the settings switch connects and disconnects it.
    LiveMidiOut midiOut;
    AppModel::Options modelOptions;
    modelOptions.midiOut = &midiOut;
    // With --prometheus the music comes from the fleet the server watches, whatever the
    // settings say.
    modelOptions.fleetForThisRun = fleetOptions;
    AppModel model(EngineFactory::forDefaultOutput([&midiOut](Conductor::Parts& parts) { parts.score = &midiOut.listener(); }),
                   std::move(modelOptions));
    if (command.has("midi-out")) {
        model.connections().setMidiOut(true);
        if (!model.connections().midiOut()) std::fprintf(stderr, "corvatune: MIDI out: %s\n", model.connections().midiOutProblem().toStdString().c_str());
    }
    if (const auto output = command.value("output")) model.connections().useOutputForThisRun(QString::fromStdString(*output));
    SleepWatcher sleepWatcher(
        [&model] { model.session().fadeOutForSleep(); },
        [&model] { model.session().systemDidWake(); });
    // Before the views are built: they draw with the renderer chosen here.
    RendererChoice::settle(renderer);
    BatteryWatcher battery([](bool onBattery) { FrameClock::setOnBattery(onBattery); });
    MainWindow window;
    WindowManager& windows = WindowManager::shared();
    windows.attach(&window, model.window().mode(), model.window().miniOnTop());
    model.window().setModeTransition([&windows](PlayerMode mode, bool miniOnTop, std::function<void()> swapContent) {
        windows.transition(mode, miniOnTop, std::move(swapContent));
    });
    model.window().setMiniOnTopHandler([&windows](bool miniOnTop) { windows.updateLevel(miniOnTop); });
    auto* root = new RootView(model);
    window.setContent(root);
    instance.setActivate([&window] { window.bringToFront(); });
    MprisService mpris(model, [&window] { window.bringToFront(); }, [] { QApplication::quit(); });
    new WindowVisibility(&window, [&model](bool visible) { model.session().setWindowVisible(visible); });
    // A program the user just started comes to the front with the keyboard focus.
    window.show();
    window.raise();
    window.activateWindow();
    applyStartState(model, *root);
    typeTestKeys(window);
    if (FrameStatistics::requested()) FrameStatistics::reportEverySecond();
    std::optional<DiagnosticsReport> diagnostics;
    if (DiagnosticsReport::requested()) diagnostics.emplace(model, true);
    // SIGTERM (a session ending) and Ctrl+C close the window as Quit does, with the fade-out.
    installStopSignals();
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, [] {
        if (stopWasRequested()) QApplication::quit();
    });
    stopCheck.start(250);
    const int status = QApplication::exec();
    instance.release();
    model.window().setModeTransition({});
    model.session().shutDown();  // the music fades out instead of clicking
    if (FrameStatistics::requested()) FrameStatistics::report();
    if (diagnostics) diagnostics->report();
    return status;
}

}  // namespace

int runProgram(int argc, char** argv) {
    const CommandLine command = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.entry) {
        case CommandLine::Entry::help:
            std::fputs(CommandLine::usage().c_str(), stdout);
            return 0;
        case CommandLine::Entry::version:
            std::printf("Corvatune %s (%s)\n", build::kVersion, build::kBuildNumber);
            return 0;
        case CommandLine::Entry::exportSound:
            return runExportSound(command);
        case CommandLine::Entry::metrics:
            return runMetrics(command);
        case CommandLine::Entry::headless:
            return runHeadless(command, argc, argv);
        case CommandLine::Entry::replay:
            return runReplay(command);
        case CommandLine::Entry::traceFromPrometheus:
            return runHistory(command);
        case CommandLine::Entry::listOutputs:
            return runListOutputs();
        case CommandLine::Entry::invalid:
            std::fprintf(stderr, "corvatune: %s\n", command.error.c_str());
            return 2;
        case CommandLine::Entry::window:
            break;
    }
    return runWindow(command, argc, argv);
}

}  // namespace corvatune
