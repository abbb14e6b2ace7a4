#pragma once

#include <sys/types.h>

#include <string>

namespace corvatune::testing {

/// A private dbus-daemon, as a system or a session bus, that lets every client own any name and
/// send anything, in a temporary directory of its own. Stopped when destroyed.
/// Thread-safety: one owner thread.
class PrivateBus {
public:
    enum class Type { system, session };

    explicit PrivateBus(Type type);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return pid_ > 0; }
    /// "unix:path=…", for QDBusConnection::connectToBus or DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return address_; }
    /// What went wrong when it is not running.
    const std::string& error() const { return error_; }

private:
    std::string directory_;
    std::string address_;
    std::string error_;
    pid_t pid_ = -1;
};

}  // namespace corvatune::testing
