#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "audio/Voice.h"
#include "platform/PcmBuffer.h"

namespace corvatune {

/// What the sequencer asks of the synth engine. `SynthEngine` is the real one; tests record calls.
/// Thread-safety: every call except `volume`/`setVolume` comes from the conductor's queue.
class SynthControl {
public:
    virtual ~SynthControl() = default;

    /// Starts the audio engine (installing the output tap). Returns an empty string on success,
    /// else the platform's description of the failure. A running engine is left as it is.
    virtual std::string startEngine() = 0;
    /// Plays every player and starts the ducker; false when the engine is not running.
    virtual bool startPlayers() = 0;
    /// Stops the ducker and every player, dropping what is scheduled; the engine keeps running.
    virtual void stopPlayers() = 0;
    virtual void stopEngine() = 0;
    /// Lets the output sleep (keeping what it can for a quick start); `startEngine` resumes it.
    virtual void pauseEngine() = 0;
    virtual bool isRunning() const = 0;
    /// Seconds of output, up to the last block rendered, that stayed below −80 dBFS (the tails of
    /// the last sounds have died away); counted afresh from each start.
    virtual double silentSeconds() const { return 0.0; }
    /// Seconds; may be negative or not a number when the device does not say.
    virtual double outputPresentationLatency() const = 0;
    /// Host-clock seconds of the last successful engine start, −∞ before the first.
    virtual double lastStart() const = 0;

    /// Schedules a scaled copy of `buffer` on the voice's next player at `hostTimeNanos`.
    virtual void schedule(Voice voice, const SharedPcmBuffer& buffer, float velocity, std::int64_t hostTimeNanos) = 0;
    virtual void setGroove(double stepDuration) = 0;
    virtual void setIdleGain(float gain) = 0;
    /// Registers a kick with the sidechain ducker (time in host-clock seconds).
    virtual void duck(double time, float depth) = 0;

    /// Called from a non-audio thread when the output stops on its own or changes.
    virtual void setOnConfigurationChange(std::function<void()> callback) = 0;
    /// Called from a non-audio thread with what the user should know while the music goes on
    /// (the chosen output went away). It must hand its work on.
    virtual void setOnNotice(std::function<void(const std::string&)> callback) { (void)callback; }
    /// Plays on the output named `name` ("" the system default) from the next moment it can,
    /// where the audio path offers a choice. Any thread.
    virtual void chooseOutput(const std::string& name) { (void)name; }

    /// Blocks the audio output reported it ran out of sound for; any thread.
    virtual std::uint64_t outputUnderruns() const { return 0; }

    /// The master volume; any thread.
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
};

}  // namespace corvatune
