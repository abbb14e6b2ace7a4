#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace corvatune::testing {

/// A private sound server for tests that need a real one: a PulseAudio daemon, or PipeWire with
/// its session manager and its PulseAudio server (`pipewire-pulse`), which speaks the same
/// protocol to clients. Its own runtime directory and socket, one null sink, anonymous clients. Clients find it through
/// PULSE_SERVER (see `exportAddress`), ALSA's pulse plugin included, so PortAudio's ALSA
/// `default` device plays into the sink. Killing and starting it again (same socket) imitates a
/// sound server that dies and comes back.
///
/// Thread-safety: one owner thread.
class PulseAudioServer {
public:
    /// What `record` captured: interleaved stereo float frames at 44,100 Hz.
    struct Recording {
        std::vector<float> left;
        std::vector<float> right;
    };

    /// Records the sink's monitor with parec until `stop`.
    class Recorder {
    public:
        Recorder(const PulseAudioServer& server, std::string path, const std::string& sink);
        ~Recorder();
        /// Waits until audio reaches the file (a fresh server can take a second or two).
        bool waitUntilRecording(double timeoutSeconds = 5.0) const;
        /// Ends the recording (SIGINT, so parec completes the file) and reads it back.
        Recording stop();

    private:
        std::string path_;
        ChildProcess parec_;
    };

    enum class Kind { pulseAudio, pipeWire };

    explicit PulseAudioServer(std::string sinkName = "ci", Kind kind = Kind::pulseAudio);
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    /// Starts the daemon and waits until it accepts clients. On failure returns false and says
    /// why in `error` (the daemon's own last words when it left any).
    bool start(std::string* error = nullptr, double timeoutSeconds = 5.0);
    /// Starts the daemon out of sight (on another socket), lets the keep-alive play into it until
    /// the sink runs, and only then shows it at `address()`: a client that connects the moment
    /// the server is back finds a sink already running instead of the idle sink's stall.
    bool startWithKeepAlive(std::string* error = nullptr, double timeoutSeconds = 5.0);
    /// SIGKILL: the server vanishes as it would in a crash.
    void kill();
    bool isRunning();

    /// "unix:/…/pulse-native".
    const std::string& address() const { return address_; }
    const std::string& sinkName() const { return sinkName_; }
    const std::string& directory() const { return directory_; }
    /// Points this process's clients at the server (PULSE_SERVER).
    void exportAddress() const;

    /// Plays silence into the sink: a null sink nobody plays to makes a new stream wait a second
    /// or two before it runs.
    void startKeepAlive();
    void stopKeepAlive();

    /// Records the monitor of `sink` (the server's own sink when empty).
    std::unique_ptr<Recorder> record(const std::string& fileName = "recording.wav", const std::string& sink = {}) const;

    /// Runs pactl against the server and returns what it printed; waits up to 5 s for it.
    std::string pactl(const std::vector<std::string>& arguments) const;
    /// Adds a null sink named `name`, shown as `description`, with a keep-alive of its own, and
    /// waits until it runs; false when the server refuses or the sink does not start.
    bool addSink(const std::string& name, const std::string& description);
    /// Removes a sink `addSink` added, with its keep-alive.
    bool removeSink(const std::string& name);
    /// The state the server shows for `sink` (its own sink when empty): "RUNNING", "IDLE",
    /// "SUSPENDED"; empty when there is no such sink.
    std::string sinkState(const std::string& sink = {}) const;
    /// The name of the sink the first playback stream of the program named `application` plays
    /// on, or empty when it has none.
    std::string sinkOfStream(const std::string& application = "Corvatune") const;
    /// Whether a stream of process `processId` plays into the server: one corked or closed does not.
    bool streamPlays(long processId) const;

private:
    bool acceptsClients(const std::string& socketPath) const;
    /// Waits until the sink's monitor, reached through `socket`, hands out sound.
    bool waitUntilTheSinkPlays(const std::string& socket, const std::string& sink, double timeoutSeconds) const;
    bool startOn(const std::string& socket, std::string* error, double timeoutSeconds);
    bool startPipeWireOn(const std::string& socket, std::string* error, double timeoutSeconds);
    /// What the server said before it failed: its log, or that it could not be run.
    std::string lastWords(const std::string& log) const;
    std::string pactlOn(const std::string& socket, const std::vector<std::string>& arguments) const;
    ChildProcess keepAliveOn(const std::string& socket, const std::string& sink, const std::vector<std::string>& options) const;
    std::vector<std::string> clientEnvironment(const std::string& socket) const;

    std::string sinkName_;
    Kind kind_;
    std::string directory_;
    std::string address_;
    ChildProcess daemon_;                        // pulseaudio, or pipewire-pulse
    std::vector<ChildProcess> pipeWireServices_;  // pipewire and wireplumber, behind pipewire-pulse
    ChildProcess keepAlive_;
    std::map<std::string, ChildProcess> addedKeepAlives_;
};

/// Reads a 32-bit float (or 16-bit integer) stereo WAV file; an unreadable file gives nothing.
PulseAudioServer::Recording readStereoWav(const std::string& path);

}  // namespace corvatune::testing
