#pragma once

#include <string>

#include "support/ChildProcess.h"

namespace corvatune::testing {

/// A private X server (Xvfb, 1280 x 800, 24 bits, no TCP) for tests that run the real window.
/// It takes the first free display number from a starting point, so that several tests and
/// people's sessions can run side by side. Thread-safety: one owner thread.
class PrivateXServer {
public:
    PrivateXServer() = default;
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    /// Starts Xvfb and waits until it accepts clients; false with the reason in `error`.
    bool start(std::string* error = nullptr, double timeoutSeconds = 10.0);
    /// ":N", for DISPLAY.
    const std::string& display() const { return display_; }

private:
    std::string display_;
    ChildProcess server_;
};

}  // namespace corvatune::testing
