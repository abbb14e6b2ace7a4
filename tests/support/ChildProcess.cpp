/*
 * Starts a program with posix_spawnp and follows it through one pid until waitpid has collected
 * its exit. The constructor builds the child's environment and argument arrays and redirects its
 * three standard streams; isRunning() polls without blocking, and stop() signals and waits.
 * Whichever of the two sees the exit stores the status and sets the pid to -1, so a finished
 * process is neither waited for nor signalled again.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace corvatune::testing {

ChildProcess::ChildProcess(const Spec& spec) {
    // A variable given for the child replaces the inherited one: the first of two equal names would win.
    const auto overridden = [&spec](const std::string& entry) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) return false;
        // The name keeps its equals sign so that only whole names match: an inherited "DISPLAY=:0"
        // gives "DISPLAY=", which "DISPLAY=:7" replaces but "DISPLAY_X=1" does not.
        const std::string name = entry.substr(0, equals + 1);
        for (const std::string& own : spec.environment) {
            if (own.compare(0, name.size(), name) == 0) return true;
        }
        return false;
    };
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!overridden(*entry)) environment.emplace_back(*entry);
    }
    environment.insert(environment.end(), spec.environment.begin(), spec.environment.end());
    // These pointers lead into the strings of `environment`, so that vector must stay unchanged
    // until the spawn; the closing null marks the end of the list.
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = spec.arguments;
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, spec.standardInput.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, spec.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, spec.standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // After a failed spawn pid_ stays -1, so isStarted() is false and stop() returns -1 at once.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() { stop(SIGKILL); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), status_(other.status_) { other.pid_ = -1; }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The process held so far is ended and reaped before its pid is overwritten, since nothing
        // else could reach it afterwards.
        stop(SIGKILL);
        pid_ = other.pid_;
        status_ = other.status_;
        other.pid_ = -1;
    }
    return *this;
}

bool ChildProcess::isRunning() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t result = waitpid(pid_, &status, WNOHANG);
    if (result == 0) return true;
    status_ = status;
    pid_ = -1;
    return false;
}

int ChildProcess::stop(int signal, double timeout) {
    if (pid_ <= 0) return status_;
    ::kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = status;
            return status_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid_, SIGKILL);
    // This wait needs no time limit because SIGKILL can be neither caught nor ignored.
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = status;
    return status_;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string leakSuppressionsFor(const std::string& suppressionsFile) {
    return "LSAN_OPTIONS=fast_unwind_on_malloc=0:suppressions=" + suppressionsFile;
}

}  // namespace corvatune::testing
