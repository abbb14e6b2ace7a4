#include "model/EngineSession.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <thread>

#include "audio/SpectrumAnalyzer.h"
#include "audio/SynthControl.h"
#include "music/Conductor.h"
#include "music/LiveState.h"
#include "platform/PcmBuffer.h"

namespace corvatune {
namespace {

constexpr double kSampleRate = 44100.0;

}  // namespace

EngineSession::EngineSession(EngineFactory& factory, OutputConsumer hearOutput, QObject* parent)
    : QObject(parent), clock_(factory.clock) {
    live_ = std::make_unique<LiveState>(*clock_);
    analyzer_ = std::make_unique<SpectrumAnalyzer>();
    // 44.1 kHz mono and stereo.
    synth_ = factory.makeSynth(PcmFormat{kSampleRate, 1}, PcmFormat{kSampleRate, 2});
    installOutputTap(factory, std::move(hearOutput));
    // The conductor's reports are posted to this object's (the main) thread.
    conductor_ = factory.makeConductor(*synth_, *live_, [this](std::function<void()> job) {
        QMetaObject::invokeMethod(this, std::move(job), Qt::QueuedConnection);
    });
}

EngineSession::~EngineSession() {
    // The conductor's queue may still run a job that uses the synth or the live state: it must
    // be quiet before they go.
    shutDown();
    conductor_.reset();
}

void EngineSession::installOutputTap(EngineFactory& factory, OutputConsumer hearOutput) {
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

void EngineSession::start() {
    // The reports hold the session weakly: one in flight when it goes is dropped.
    QPointer<EngineSession> weak(this);
    conductor_->setOnTransport([weak](bool playing, std::int64_t command, std::optional<std::string> error) {
        if (weak) weak->receiveTransport(playing, command, std::move(error));
    });
    conductor_->setOnNotice([weak](const std::string& message) {
        if (weak) emit weak->audioNotice(QString::fromStdString(message));
    });
    conductor_->start();
}

void EngineSession::togglePlayback() {
    setIsPlaying(!isPlaying_);
    transportCommand_ += 1;
    conductor_->setPlaying(isPlaying_, transportCommand_);
}

void EngineSession::setIsPlaying(bool playing) {
    const bool changed = playing != isPlaying_;
    isPlaying_ = playing;
    if (changed) emit isPlayingChanged(playing);
}

// An error always reaches the user; the play state follows only the report of the latest request.
void EngineSession::receiveTransport(bool playing, std::int64_t command, std::optional<std::string> error) {
    if (error) emit playbackFailed(QString::fromStdString(*error));
    if (command == transportCommand_ && playing != isPlaying_) setIsPlaying(playing);
}

void EngineSession::setWindowVisible(bool visible) {
    if (visible == visualsActive_) return;
    visualsActive_ = visible;
    live_->setAnalysisEnabled(visible);
    emit visualsActiveChanged(visible);
}

void EngineSession::systemWillSleep() { conductor_->systemWillSleep(); }

void EngineSession::systemDidWake() { conductor_->systemDidWake(); }

void EngineSession::fadeOutForSleep() {
    const double volume = synth_->volume();
    if (isPlaying_) {
        // The same steps as the conductor's fade at shut-down: six of them, 8 ms apart.
        for (int step = 5; step >= 0; --step) {
            synth_->setVolume(static_cast<float>(volume * step / 6.0));
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
    }
    systemWillSleep();
    settle();
    synth_->setVolume(static_cast<float>(volume));
}

void EngineSession::shutDown() {
    if (conductor_) conductor_->shutDown();
}

void EngineSession::settle() {
    if (conductor_) conductor_->queue().sync([] {});
}

EngineSession::Faults EngineSession::faults() const {
    return Faults{conductor_->lateSteps(), conductor_->resyncs(), synth_->outputUnderruns()};
}

std::int64_t EngineSession::soundCacheBytes() const { return conductor_->soundBytes(); }

}  // namespace corvatune
