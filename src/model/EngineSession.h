#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/EngineFactory.h"

namespace corvatune {

class Conductor;
class LiveState;
class SpectrumAnalyzer;
class SynthControl;

/// The running engine: it builds and wires the live state, the spectrum analyser, the synth
/// engine with its output tap and the conductor, and keeps the transport (play and pause, the
/// conductor's reports), the visuals' analysis, sleep and wake, and the engine's fault counts.
///
/// Threads: every member belongs to the main thread, unless it says otherwise. The output-tap
/// consumer runs on the engine's tap thread and touches only the live state (under its lock), the
/// analyser (that thread alone) and the synth's volume (under the synth's own lock). Transport
/// reports arrive on the main thread through the Qt event loop.
class EngineSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool visualsActive READ visualsActive NOTIFY visualsActiveChanged)

public:
    using OutputConsumer = EngineFactory::OutputConsumer;

    /// Builds the engine. `hearOutput` also receives every block of the master output, on the
    /// tap thread, before the analysis (which it does not depend on); it must hand its work on
    /// quickly. The conductor's timer waits for `start`.
    EngineSession(EngineFactory& factory, OutputConsumer hearOutput, QObject* parent = nullptr);
    /// Shuts the engine down; the conductor goes before the synth (with its tap thread), and the
    /// synth before the live state and the analyser it feeds.
    ~EngineSession() override;
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    /// Hears the conductor's reports from now on and starts its timer at the slow cadence;
    /// playback waits for `togglePlayback`.
    void start();

    bool isPlaying() const { return isPlaying_; }
    void togglePlayback();
    /// The number of the latest play/pause request.
    std::int64_t transportCommand() const { return transportCommand_; }

    /// True while the window shows: only then is the output analysed for the visuals.
    bool visualsActive() const { return visualsActive_; }
    void setWindowVisible(bool visible);

    void systemWillSleep();
    void systemDidWake();
    /// For the machine's sleep announcement: fades the music out over about 50 ms (when it
    /// plays), then `systemWillSleep` and `settle`, so the engine is silent and stopped when it
    /// returns; the master volume is back where it was for the wake.
    void fadeOutForSleep();
    /// Fades the music out and stops the engine; blocks until done.
    void shutDown();
    /// Blocks until the conductor has done what was asked of it so far.
    void settle();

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
    /// The engine parts the model's settings are forwarded to.
    Conductor& conductor() { return *conductor_; }
    SynthControl& synth() { return *synth_; }

signals:
    /// Something the user should know while the music goes on (the chosen output went away).
    void audioNotice(const QString& message);
    /// The engine could not do what was asked (it failed to start); says why.
    void playbackFailed(const QString& message);
    void isPlayingChanged(bool);
    void visualsActiveChanged(bool);

private:
    void installOutputTap(EngineFactory& factory, OutputConsumer hearOutput);
    void receiveTransport(bool playing, std::int64_t command, std::optional<std::string> error);
    void setIsPlaying(bool playing);

    const Clock* clock_;
    // Declared in the order they are built; torn down in reverse (after the conductor, which the
    // destructor lets go of first).
    std::unique_ptr<LiveState> live_;
    std::unique_ptr<SpectrumAnalyzer> analyzer_;
    std::unique_ptr<SynthControl> synth_;
    std::shared_ptr<Conductor> conductor_;
    std::int64_t transportCommand_ = 0;
    bool isPlaying_ = false;
    bool visualsActive_ = true;
};

}  // namespace corvatune
