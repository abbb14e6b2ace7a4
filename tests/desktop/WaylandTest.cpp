// The window on a Wayland compositor: a headless Weston in the session's runtime directory, the
// program on Qt's Wayland platform. Weston's headless back end has no keyboard, so the keys come
// from the program's own test hook (CORVATUNE_TEST_KEYS), which hands them to Qt as typed keys;
// the window's diagnostics tell what it drew and which player it shows.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include "DesktopSession.h"

namespace corvatune::testing {
namespace {

constexpr const char* kSocket = "corvatune-wayland";

TEST(Wayland, TheWindowOpensAndCtrlShiftMSwitchesToTheMiniPlayer) {
    DesktopSession session;
    std::string why;
    if (!session.start(why)) GTEST_SKIP() << why;
    ChildProcess weston(ChildProcess::Spec{
        .arguments = {"weston", "--backend=headless-backend.so", std::string("--socket=") + kSocket, "--idle-time=0",
                      "--no-config"},
        .environment = {"XDG_RUNTIME_DIR=" + session.path("runtime")},
        .standardError = session.path("weston.log")});
    const std::string socket = session.path("runtime") + "/" + kSocket;
    struct stat info {};
    if (!DesktopSession::waitUntil([&] { return stat(socket.c_str(), &info) == 0; }, 10)) {
        GTEST_SKIP() << "weston did not start: " << readText(session.path("weston.log"));
    }

    ChildProcess program = session.launch(
        {}, "program",
        {"QT_QPA_PLATFORM=wayland", std::string("WAYLAND_DISPLAY=") + kSocket, "DISPLAY=",
         "CORVATUNE_TEST_KEYS=Ctrl+Shift+M"});
    const auto drew = [](const Diagnostics& d) { return d.frames.value_or(0) > 0; };
    ASSERT_TRUE(session.waitForReport("program", drew, startUpSeconds())) << readText(session.path("program.err"));
    const std::int64_t framesBefore = session.reports("program").front().frames.value_or(0);
    const auto drewMini = [framesBefore](const Diagnostics& d) {
        return d.mode == "mini" && d.frames.value_or(0) > framesBefore;
    };
    EXPECT_TRUE(session.waitForReport("program", drewMini, startUpSeconds())) << readText(session.path("program.err"));
    const int status = program.stop(SIGTERM, 15);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    weston.stop(SIGTERM);
}

}  // namespace
}  // namespace corvatune::testing
