/*
 * Starts a desktop of its own for a test and runs programs in it. start() comes first, because
 * environment() hands out the addresses of the display, the sound server and the bus. launch()
 * returns a child still running, whose error output reports() reads back as diagnostics, while
 * run() waits for a tool and collects its output. Both waits rest on waitUntil(), which polls, so
 * a condition may read files or run further tools.
 */
#include "DesktopSession.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/TimingIsMeaningful.h"

namespace corvatune::testing {

double startUpSeconds() { return kTimingIsMeaningful ? 15 : 90; }

double timeLimit(double seconds) { return kTimingIsMeaningful ? seconds : 6 * seconds; }

DesktopSession::DesktopSession() {
    // environment() names both directories, so they are made before any program starts. The XDG
    // rules want a runtime directory that only its user can enter, hence 0700.
    mkdir(path("runtime").c_str(), 0700);
    mkdir(path("config").c_str(), 0700);
}

bool DesktopSession::start(std::string& why) {
    // The bus came up, or failed to, with its member; only the display and the sound server are
    // started here.
    if (!bus_.isRunning()) {
        why = "no private session bus: " + bus_.error();
        return false;
    }
    if (!display_.start(&why)) return false;
    if (!sound_.start(&why)) return false;
    sound_.startKeepAlive();
    return true;
}

std::vector<std::string> DesktopSession::environment() const {
    return {"DISPLAY=" + display_.display(),
            "QT_QPA_PLATFORM=xcb",
            "PULSE_SERVER=" + sound_.address(),
            "XDG_RUNTIME_DIR=" + path("runtime"),
            "XDG_CONFIG_HOME=" + path("config"),
            "DBUS_SESSION_BUS_ADDRESS=" + bus_.address(),
            "CORVATUNE_DIAGNOSTICS=1",
            // Quiet about the suppressions it used: the tests read the program's error output.
            "LSAN_OPTIONS=fast_unwind_on_malloc=0:print_suppressions=0:suppressions=" CORVATUNE_LSAN_SUPPRESSIONS};
}

ChildProcess DesktopSession::launch(const std::vector<std::string>& arguments, const std::string& name,
                                    const std::vector<std::string>& extra) const {
    std::vector<std::string> argv{CORVATUNE_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // An extra entry replaces the session's of the same name: with both, getenv would find the first.
    std::vector<std::string> environment;
    for (const std::string& entry : this->environment()) {
        // The name keeps its '=', so that DISPLAY= is not taken for a longer name that begins
        // alike. Inside the loop it hides the parameter `name`, which the output paths below use.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& e) { return e.starts_with(name); });
        if (!replaced) environment.push_back(entry);
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    return ChildProcess(ChildProcess::Spec{.arguments = argv,
                                           .environment = environment,
                                           .standardOutput = path(name + ".out"),
                                           .standardError = path(name + ".err")});
}

DesktopSession::Result DesktopSession::run(const std::vector<std::string>& arguments, double timeout) const {
    // Every run writes the same two files, so runs must follow one another; the texts are copied
    // into the result before the next.
    ChildProcess tool(ChildProcess::Spec{.arguments = arguments,
                                         .environment = environment(),
                                         .standardOutput = path("tool.out"),
                                         .standardError = path("tool.err")});
    const int status = tool.stop(0, timeout);  // signal 0 only waits
    Result result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Trailing newlines are cut from `out` alone, so tests can compare it with a bare word like
    // Playing.
    result.out = readText(path("tool.out"));
    result.err = readText(path("tool.err"));
    while (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
    return result;
}

bool DesktopSession::waitForReport(const std::string& name, const std::function<bool(const Diagnostics&)>& wanted,
                                   double timeout, std::size_t after) const {
    return waitUntil(
        [&] {
            // The file is read afresh at each poll, and `after` counts from its first report: 3
            // skips indexes 0 to 2. With fewer reports than that the wait goes on.
            const std::vector<Diagnostics> lines = reports(name);
            for (std::size_t i = after; i < lines.size(); ++i) {
                if (wanted(lines[i])) return true;
            }
            return false;
        },
        timeout);
}

bool DesktopSession::waitUntil(const std::function<bool()>& check, double timeout) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (true) {
        // Checked before the clock, so the condition is tried at least once even with a timeout of
        // 0. A slow check can overrun the deadline, as it is not interrupted.
        if (check()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace corvatune::testing
