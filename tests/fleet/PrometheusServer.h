#pragma once

#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace corvatune::testing {

/// A free TCP port on 127.0.0.1 (bound once and released, so another program can take it).
int freeLoopbackPort();

/// A private Prometheus server on loopback, with its own configuration and storage under `dir`,
/// scraping `targets` (host:port) as job "node" every `scrapeSeconds`.
/// Thread-safety: one owner thread.
class PrometheusServer {
public:
    PrometheusServer(std::string dir, std::vector<std::string> targets = {}, int scrapeSeconds = 1);
    ~PrometheusServer() { stop(); }

    /// Starts it (again, on the same port and storage) and waits until it answers as ready.
    bool start(double timeoutSeconds = 30);
    void stop();
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    /// The server's process id, or -1 when it is not running.
    pid_t pid() const { return process_.pid(); }

private:
    std::string dir_;
    int port_;
    ChildProcess process_;
};

}  // namespace corvatune::testing
