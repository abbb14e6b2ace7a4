#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "audio/SynthControl.h"
#include "replay/ReplayMetricsSource.h"

namespace corvatune {

/// One hit the conductor scheduled during a replay.
struct ReplayHit {
    std::int64_t step = 0;  ///< 0-based over the whole replay
    double time = 0;        ///< host-clock seconds relative to the first step
    Voice voice = Voice::kick;
    float velocity = 0;     ///< as handed to `schedule`
    std::string sound;      ///< the key of the sound it plays, e.g. "bass-36-50"
};

/// The voice's name in hit lists: "kick", "bass", "snare", "clap", "hat", "openHat", "keys", "pad".
std::string_view voiceName(Voice voice);
/// `{"step": N, "time": T, "voice": "kick", "velocity": V, "sound": "kick"}`, without a newline;
/// numbers round-trip exactly.
std::string encodeReplayHit(const ReplayHit& hit);

/// Receives each hit of a replay in scheduling order.
using ReplayHitSink = std::function<void(const ReplayHit&)>;

/// The synth engine as the replayed conductor sees it: passes everything to the real engine and
/// drops what the conductor plays once it has run past the trace's last step (hits, ducks, groove
/// and idle-fader changes), so the end of a replay is the sound of its last step decaying. The
/// hits themselves are listed from the conductor's score (see TraceReplay).
/// Thread-safety: as SynthControl (the conductor's queue).
class ReplaySynth final : public SynthControl {
public:
    ReplaySynth(SynthControl& engine, const ReplayMetricsSource& steps);

    /// Host-clock seconds at which the last forwarded hit's buffer ends.
    double soundEnd() const { return soundEnd_; }

    std::string startEngine() override { return engine_.startEngine(); }
    bool startPlayers() override { return engine_.startPlayers(); }
    void stopPlayers() override { engine_.stopPlayers(); }
    void stopEngine() override { engine_.stopEngine(); }
    void pauseEngine() override { engine_.pauseEngine(); }
    bool isRunning() const override { return engine_.isRunning(); }
    double silentSeconds() const override { return engine_.silentSeconds(); }
    double outputPresentationLatency() const override { return engine_.outputPresentationLatency(); }
    double lastStart() const override { return engine_.lastStart(); }
    void schedule(Voice voice, const SharedPcmBuffer& buffer, float velocity, std::int64_t hostTimeNanos) override;
    void setGroove(double stepDuration) override;
    void setIdleGain(float gain) override;
    void duck(double time, float depth) override;
    void setOnConfigurationChange(std::function<void()> callback) override {
        engine_.setOnConfigurationChange(std::move(callback));
    }
    float volume() const override { return engine_.volume(); }
    void setVolume(float volume) override { engine_.setVolume(volume); }

private:
    SynthControl& engine_;
    const ReplayMetricsSource& steps_;
    double soundEnd_ = 0;
};

}  // namespace corvatune
