#pragma once

#include <string>

#include "support/ChildProcess.h"

namespace corvatune::testing {

/// A private JACK server for tests: `jackd -d dummy` without real-time scheduling, under the
/// tests' own server name (JACK_DEFAULT_SERVER), so that it cannot meet any other server on the
/// machine; the tests that use it run one at a time. `start` points this process's JACK clients, and the programs it starts, at it.
///
/// Thread-safety: one owner thread.
class JackServer {
public:
    static constexpr int kRate = 44100;
    static constexpr int kPeriod = 512;

    JackServer();
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    /// Starts the server and waits until it takes clients; false with `error` set (the server's
    /// own last words) when it does not.
    bool start(std::string& error, double timeoutSeconds = 10.0);
    /// SIGKILL: the server vanishes as in a crash.
    void kill();
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::string log_;
    ChildProcess daemon_;
};

}  // namespace corvatune::testing
