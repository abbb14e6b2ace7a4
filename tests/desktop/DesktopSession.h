#pragma once

// The real program in a private desktop session: an X server, a sound server, a session bus, a
// runtime and a configuration directory of its own, and the desktop's own tools run against it.

#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "ProgramUnderTest.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/PrivateXServer.h"
#include "support/PulseAudioServer.h"

namespace corvatune::testing {

class DesktopSession {
public:
    /// What a tool run to its end left.
    struct Result {
        int status = -1;  ///< the exit status, or 128 + the signal
        std::string out;
        std::string err;
    };

    DesktopSession();
    /// Starts the X server, the sound server (playing silence, so a new stream starts at once)
    /// and the bus; false with the reason in `why`.
    bool start(std::string& why);

    /// The program with `arguments`, in the session, reporting its diagnostics to
    /// `name`.err (and printing to `name`.out). `extra` environment entries replace the session's.
    ChildProcess launch(const std::vector<std::string>& arguments, const std::string& name,
                        const std::vector<std::string>& extra = {}) const;
    /// A tool (playerctl, dbus-send, pactl…) in the session, run to its end or killed after
    /// `timeout` seconds.
    Result run(const std::vector<std::string>& arguments, double timeout = 10) const;

    /// The environment a program of this session has.
    std::vector<std::string> environment() const;
    std::string path(const std::string& name) const { return directory_.path().toStdString() + "/" + name; }
    std::string settingsPath() const { return path("config/Corvatune/Corvatune.conf"); }
    std::vector<Diagnostics> reports(const std::string& name) const { return readDiagnostics(path(name + ".err")); }

    /// Waits up to `timeout` seconds for a diagnostics line of `name` after the first `after`
    /// lines that satisfies `wanted`.
    bool waitForReport(const std::string& name, const std::function<bool(const Diagnostics&)>& wanted,
                       double timeout, std::size_t after = 0) const;
    /// Waits until `check` holds, polling every 50 ms for up to `timeout` seconds.
    static bool waitUntil(const std::function<bool()>& check, double timeout);

private:
    QTemporaryDir directory_;
    PrivateXServer display_;
    PulseAudioServer sound_;
    PrivateBus bus_{PrivateBus::Type::session};
};

/// How long the program may take to start and report: a sanitized debug build starts slowly.
double startUpSeconds();
/// `seconds` for the optimised program; a sanitized debug build gets six times as long.
double timeLimit(double seconds);

}  // namespace corvatune::testing
