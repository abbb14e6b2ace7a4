#include "model/AppModel.h"

#include <QObject>

#include "sensing/StressTester.h"

namespace corvatune {

AppModel::AppModel(EngineFactory factory, Options options) : settings_(options.settingsPath) {
    session_ = std::make_unique<EngineSession>(factory, std::move(options.hearOutput));
    auto stresser = factory.makeStresser ? factory.makeStresser() : std::make_unique<StressTester>();
    music_ = std::make_unique<MusicControls>(*session_, std::move(stresser), settings_);
    connections_ = std::make_unique<Connections>(*session_, settings_, options.midiOut, std::move(options.listOutputs));
    window_ = std::make_unique<WindowState>(settings_);
    QObject::connect(session_.get(), &EngineSession::playbackFailed, window_.get(), &WindowState::setErrorMessage);

    // The stored settings, then every music setting handed to the engine, then the fleet: the
    // command line's wins for this run.
    const RestoredSettings restored = settings_.restore();
    music_->restore(restored);
    window_->restore(restored);
    connections_->restore(restored);
    music_->applyToEngine();
    connections_->startListening(options.fleetForThisRun);
    session_->start();
}

AppModel::~AppModel() {
    // The conductor's queue may still run a job that uses the engine: it must be quiet before
    // any part goes.
    session_->shutDown();
}

}  // namespace corvatune
