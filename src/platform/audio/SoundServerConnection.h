#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

namespace corvatune {

/// An output of the sound server (a PulseAudio sink, or PipeWire's through pipewire-pulse).
struct SoundServerOutput {
    std::string name;         ///< the server's own name, stable across runs: what is stored
    std::string description;  ///< what the user reads
};

/// What the sound server offers, as listed once.
struct SoundServerOutputs {
    std::vector<SoundServerOutput> outputs;
    std::string defaultName;
};

/// A connection to the sound server through libpulse, with its own event thread (libpulse's
/// threaded main loop). The client names itself as the program, with its icon and id, so the
/// desktop's mixer shows who plays. It never starts a server.
///
/// Thread-safety: construction, `connect`, the waits and destruction on one control thread.
/// Everything else touching `context()` must hold the loop's lock (`Lock`), except inside
/// libpulse callbacks, which run on the event thread with the lock held.
class SoundServerConnection {
public:
    SoundServerConnection();
    ~SoundServerConnection();
    SoundServerConnection(const SoundServerConnection&) = delete;
    SoundServerConnection& operator=(const SoundServerConnection&) = delete;

    /// Connects and waits until the server answers. Returns the reason for the user on failure.
    std::optional<std::string> connect(double timeoutSeconds);
    /// The server closed the connection or died.
    bool hasFailed() const;

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }

    /// Holds the event thread's lock for a scope.
    class Lock {
    public:
        explicit Lock(const SoundServerConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    /// Calls `settled` with the loop's lock held, every 2 ms, until it returns true or the time is
    /// up; returns whether it settled. Control thread.
    bool waitUntil(const std::function<bool()>& settled, double timeoutSeconds) const;

    /// Waits, without the lock, until `operation` is done or the time is up; unreferences it.
    /// Returns whether it finished.
    bool finish(pa_operation* operation, double timeoutSeconds) const;

    /// Lists the outputs; nothing when the server does not answer in time.
    std::optional<SoundServerOutputs> listOutputs(double timeoutSeconds) const;

private:
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

/// Connects, lists the server's outputs and disconnects. Nothing when no server answers.
/// Blocks for at most about `timeoutSeconds`. Any thread.
std::optional<SoundServerOutputs> listSoundServerOutputs(double timeoutSeconds = 1.0);

}  // namespace corvatune
