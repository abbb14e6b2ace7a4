#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace corvatune::testing {

/// A helper program run by a test: spawned with extra environment variables and redirected
/// standard streams, stopped with a signal, always reaped.
/// Thread-safety: one owner thread.
class ChildProcess {
public:
    struct Spec {
        std::vector<std::string> arguments;  // arguments[0] is looked up on PATH
        std::vector<std::string> environment;  // "NAME=value", added to this process's environment (replacing NAME)
        std::string standardInput = "/dev/null";
        std::string standardOutput = "/dev/null";
        std::string standardError = "/dev/null";
    };

    ChildProcess() = default;
    explicit ChildProcess(const Spec& spec);
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;

    bool isStarted() const { return pid_ > 0; }
    /// The process id while it runs (for /proc), else -1.
    pid_t pid() const { return pid_; }
    /// True while the process has not exited.
    bool isRunning();
    /// Sends `signal`, then waits up to `timeout` seconds for the exit, then kills it for good.
    /// Returns the exit status as waitpid gives it, or -1 when there was no process.
    int stop(int signal, double timeout = 3.0);

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

/// The whole text of the file at `path`; empty when it cannot be read.
std::string readText(const std::string& path);

/// The environment entry that gives a child program built with the sanitizers the leak
/// suppressions in `suppressionsFile` (other builds ignore it).
std::string leakSuppressionsFor(const std::string& suppressionsFile);

}  // namespace corvatune::testing
