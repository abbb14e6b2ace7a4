// The real window under a private X server, unmapped by another X client (as a window manager
// does for a window on another workspace) and mapped again: while it is not exposed its frame
// clock and the output analysis must stop, although the toolkit still calls it visible, and both
// must resume once it is mapped. Watched through the CORVATUNE_DIAGNOSTICS=1 lines.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "ProgramUnderTest.h"
#include "support/ChildProcess.h"
#include "support/PrivateXServer.h"
#include "support/TimingIsMeaningful.h"

namespace corvatune::testing {
namespace {

using Clock = std::chrono::steady_clock;
const double kStartUp = kTimingIsMeaningful ? 15 : 90;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

class WindowExposure : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!display_.start(&why)) GTEST_SKIP() << "no private X server: " << why;
    }

    void TearDown() override {
        if (program_.isRunning()) program_.stop(SIGKILL);
    }

    // The window, paused: its pictures still move at display rate while it is seen.
    void launch() {
        const std::string dir = directory_.path().toStdString();
        program_ = ChildProcess(ChildProcess::Spec{
            .arguments = {CORVATUNE_PROGRAM},
            .environment = {"DISPLAY=" + display_.display(), "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + dir,
                            "XDG_CONFIG_HOME=" + dir + "/config", "CORVATUNE_DIAGNOSTICS=1",
                            "PULSE_SERVER=unix:" + dir + "/no-server",
                            leakSuppressionsFor(CORVATUNE_LSAN_SUPPRESSIONS)},
            .standardError = errorsPath()});
        ASSERT_TRUE(program_.isStarted());
    }

    // Runs xdotool on the private display; its standard output.
    std::string xdotool(const std::vector<std::string>& arguments) {
        const std::string out = directory_.path().toStdString() + "/xdotool.txt";
        std::vector<std::string> command{"xdotool"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ChildProcess tool(ChildProcess::Spec{
            .arguments = command, .environment = {"DISPLAY=" + display_.display()}, .standardOutput = out});
        const auto start = Clock::now();
        while (tool.isRunning() && since(start) < 10) sleepFor(0.02);
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string errorsPath() const { return directory_.path().toStdString() + "/err.txt"; }

    // The first line after those already looked at that satisfies `wanted`.
    std::optional<Diagnostics> waitFor(const std::function<bool(const Diagnostics&)>& wanted, double timeout) {
        const auto start = Clock::now();
        while (since(start) < timeout && program_.isRunning()) {
            const std::vector<Diagnostics> lines = readDiagnostics(errorsPath());
            while (seen_ < lines.size()) {
                if (wanted(lines[seen_++])) return lines[seen_ - 1];
            }
            sleepFor(0.05);
        }
        return std::nullopt;
    }

    PrivateXServer display_;
    QTemporaryDir directory_;
    ChildProcess program_;
    std::size_t seen_ = 0;
};

bool drawing(const Diagnostics& d) { return d.visuals.value_or(false) && d.frames.value_or(0) > 0; }
bool stopped(const Diagnostics& d) { return d.visuals.has_value() && !*d.visuals; }

TEST_F(WindowExposure, AnUnmappedWindowStopsItsFramesAndAnalysisAndAMappedOneResumesThem) {
    launch();
    ASSERT_TRUE(waitFor(drawing, kStartUp)) << readText(errorsPath());
    std::string window = xdotool({"search", "--onlyvisible", "--name", "^Corvatune$"});
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty()) << "the window was not found on " << display_.display();

    xdotool({"windowunmap", window});
    const auto unmapped = waitFor(stopped, 5);
    ASSERT_TRUE(unmapped) << "the window still draws and analyses after it was unmapped\n" << readText(errorsPath());
    // One frame may already be on its way when the exposure changes; none may follow it.
    const auto later = waitFor([&](const Diagnostics& d) { return *d.frames > *unmapped->frames + 1 || !stopped(d); }, 3);
    EXPECT_FALSE(later) << "frames went on while the window was unmapped: " << *unmapped->frames << " then "
                        << (later ? *later->frames : 0);

    xdotool({"windowmap", window});
    const std::int64_t before = *unmapped->frames;
    const auto resumed = waitFor([&](const Diagnostics& d) { return drawing(d) && *d.frames > before + 10; }, 5);
    EXPECT_TRUE(resumed) << "the window did not draw again once mapped\n" << readText(errorsPath());

    const int status = program_.stop(SIGTERM, 15);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace corvatune::testing
