#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace corvatune::testing {

/// A loopback HTTP server that answers every request with the same canned response (or, with
/// `delaySeconds`, only after that long): the server faults a fleet source must survive.
/// Thread-safety: one owner thread; the answers come from the server's own thread.
class FakeHttpServer {
public:
    FakeHttpServer(int status, std::string body, double delaySeconds = 0);
    ~FakeHttpServer();
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void serve();

    int listener_ = -1;
    int port_ = 0;
    std::string response_;
    double delay_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace corvatune::testing
