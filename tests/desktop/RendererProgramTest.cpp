// Which renderer the real program chooses on a real X server whose OpenGL is Mesa's llvmpipe (a
// CPU rasteriser): what --metrics says the window would use, and what the window itself says
// first under CORVATUNE_FRAME_STATS=1. Where no OpenGL context can be made it must fall back to
// software without a word on standard error. On the GPU path the window's OpenGL window lies over
// the widgets: the user's clicks must still reach them, and it must stay on show when the window
// system makes the window anew.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <sstream>

#include "DesktopSession.h"
#include "support/TimingIsMeaningful.h"

namespace corvatune::testing {
namespace {

int exitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A display number no X server of this machine holds.
std::string unreachableDisplay() {
    for (int number = 4000;; ++number) {
        struct stat info {};
        if (stat(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), &info) != 0) return ":" + std::to_string(number);
    }
}

class ChosenRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!session_.start(why)) GTEST_SKIP() << why;
    }

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string firstLine;  ///< what the first line starts with
    };

    /// One sample of --metrics with `c`'s arguments and environment: it must end well, quietly.
    std::string metricsFirstLine(const Case& c) {
        std::vector<std::string> arguments{"--metrics", "--count", "1", "--interval", "0.05"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess metrics = session_.launch(arguments, "metrics", c.environment);
        EXPECT_EQ(exitStatus(metrics.stop(0, startUpSeconds())), 0);
        EXPECT_EQ(readText(session_.path("metrics.err")), "");
        const std::vector<std::string> lines = linesOf(readText(session_.path("metrics.out")));
        EXPECT_GE(lines.size(), 2u) << "the renderer, then the figures";
        return lines.empty() ? "" : lines.front();
    }

    /// The program's window as the desktop's tools name it, once it shows.
    std::string windowId() {
        const DesktopSession::Result found =
            session_.run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Corvatune$"}, startUpSeconds());
        return found.out.substr(0, found.out.find('\n'));
    }

    std::string playerStatus() { return session_.run({"playerctl", "--player=corvatune", "status"}).out; }

    /// Focuses the window and types `keys` into it, as the user would.
    void type(const std::string& keys) {
        const DesktopSession::Result typed =
            session_.run({"xdotool", "windowfocus", "--sync", windowId(), "key", "--clearmodifiers", keys});
        EXPECT_EQ(typed.status, 0) << typed.err;
    }

    /// The window's size as "WIDTHxHEIGHT".
    std::string windowSize() {
        const std::string geometry = session_.run({"xdotool", "getwindowgeometry", windowId()}).out;
        const std::size_t at = geometry.find("Geometry: ");
        return at == std::string::npos ? "" : geometry.substr(at + 10, geometry.find('\n', at) - at - 10);
    }

    /// The child windows of `id` that are mapped and viewable.
    std::vector<std::string> viewableChildren(const std::string& id) {
        std::vector<std::string> viewable;
        for (const std::string& line : linesOf(session_.run({"xwininfo", "-children", "-id", id}).out)) {
            const std::size_t at = line.find("0x");
            if (line.find("child") != std::string::npos || at == std::string::npos || at > 12) continue;
            const std::string child = line.substr(at, line.find(' ', at) - at);
            if (session_.run({"xwininfo", "-id", child}).out.find("IsViewable") != std::string::npos) {
                viewable.push_back(child);
            }
        }
        return viewable;
    }

    DesktopSession session_;
};

TEST_F(ChosenRenderer, MetricsSaysWhichOneTheWindowWouldUse) {
    const std::string noDisplay = "DISPLAY=", noPlatform = "QT_QPA_PLATFORM=";
    const Case cases[] = {
        {"llvmpipe", {}, {}, "Renderer: software (llvmpipe"},
        {"forced gpu", {"--renderer", "gpu"}, {}, "Renderer: gpu (llvmpipe"},
        {"gpu from the environment", {}, {"CORVATUNE_RENDERER=gpu"}, "Renderer: gpu (llvmpipe"},
        {"the command line wins", {"--renderer=software"}, {"CORVATUNE_RENDERER=gpu"},
         "Renderer: software (forced by --renderer)"},
        {"as JSON", {"--json", "--renderer", "gpu"}, {}, R"({"renderer":"gpu","openGLRenderer":"llvmpipe)"},
        {"no display", {}, {noDisplay, noPlatform, "WAYLAND_DISPLAY="}, "Renderer: software (no display to look for"},
        {"no OpenGL on the platform", {"--renderer", "gpu"}, {noDisplay, "QT_QPA_PLATFORM=offscreen"},
         "Renderer: software (no OpenGL context could be made)"},
        {"no OpenGL on the display", {}, {"QT_XCB_GL_INTEGRATION=none"},
         "Renderer: software (no OpenGL context could be made)"},
        // Qt aborts on a display it cannot reach; --metrics still runs.
        {"a display that cannot be reached", {}, {"DISPLAY=" + unreachableDisplay(), noPlatform},
         "Renderer: software (no OpenGL context could be made)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = metricsFirstLine(c);
        EXPECT_TRUE(first.starts_with(c.firstLine)) << first;
    }
}

TEST_F(ChosenRenderer, TheWindowNamesItBeforeItsFrameStatistics) {
    const Case cases[] = {
        {"llvmpipe", {}, {}, "renderer software"},
        {"forced gpu", {}, {"CORVATUNE_RENDERER=gpu"}, "renderer gpu llvmpipe"},
        {"forced gpu without OpenGL", {}, {"CORVATUNE_RENDERER=gpu", "QT_XCB_GL_INTEGRATION=none"}, "renderer software"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A sanitizer build drawing through a software OpenGL makes too few frames in its start-up
        // time to judge; gpu_tests run that path under the sanitizers.
        if (!kTimingIsMeaningful && std::string_view(c.name) == "forced gpu") continue;
        std::vector<std::string> environment{"CORVATUNE_FRAME_STATS=1", "CORVATUNE_DIAGNOSTICS=0",
                                             "CORVATUNE_START_STATE=playing"};
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        ChildProcess window = session_.launch({}, "window", environment);
        const auto err = [&] { return readText(session_.path("window.err")); };
        const auto reports = [&] {
            const std::vector<std::string> lines = linesOf(err());
            return std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("frames "); });
        };
        ASSERT_TRUE(DesktopSession::waitUntil([&] { return reports() >= 2; }, startUpSeconds())) << err();
        EXPECT_EQ(exitStatus(window.stop(SIGTERM, 15)), 0);
        const std::vector<std::string> lines = linesOf(err());
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.front().starts_with(c.firstLine)) << lines.front();
        // The rest is what the CPU-budget script reads, and frames were drawn.
        std::int64_t frames = 0;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].starts_with("frames ") || lines[i].starts_with("layers ")) << lines[i];
            if (lines[i].starts_with("frames ")) frames = std::stoll(lines[i].substr(7));
        }
        EXPECT_GT(frames, 0);
    }
}

TEST_F(ChosenRenderer, AClickOnThePlayButtonReachesItOnEitherRenderer) {
    for (const std::string renderer : {"software", "gpu"}) {
        SCOPED_TRACE(renderer);
        // A sanitizer build drawing through a software OpenGL starts too slowly to judge here;
        // gpu_tests run that path under the sanitizers.
        if (!kTimingIsMeaningful && renderer == "gpu") continue;
        ChildProcess window = session_.launch({}, "window", {"CORVATUNE_RENDERER=" + renderer, "CORVATUNE_START_STATE=playing"});
        ASSERT_TRUE(DesktopSession::waitUntil([&] { return playerStatus() == "Playing"; }, startUpSeconds()))
            << readText(session_.path("window.err"));
        // The play button sits in the middle of the player bar, at the foot of the window.
        const DesktopSession::Result click =
            session_.run({"xdotool", "mousemove", "--window", windowId(), "640", "731", "click", "1"});
        EXPECT_EQ(click.status, 0) << click.err;
        EXPECT_TRUE(DesktopSession::waitUntil([&] { return playerStatus() == "Paused"; }, timeLimit(5)))
            << "the click never reached the button: " << playerStatus();
        EXPECT_EQ(exitStatus(window.stop(SIGTERM, 15)), 0);
    }
}

TEST_F(ChosenRenderer, TheGpuWindowStaysOnShowWhenTheWindowIsMadeAnew) {
    if (!kTimingIsMeaningful) GTEST_SKIP() << "a sanitizer build drawing through a software OpenGL starts too slowly";
    // The mini player is kept on top, and the window system makes the window anew each time
    // that changes: to the mini player and back to the full one. Each player lays its own OpenGL
    // window over itself.
    ChildProcess window = session_.launch({}, "window", {"CORVATUNE_RENDERER=gpu", "CORVATUNE_START_STATE=playing"});
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return windowSize() == "1280x800"; }, startUpSeconds()));
    ASSERT_EQ(viewableChildren(windowId()).size(), 1u) << "the OpenGL window over the full player";
    type("ctrl+shift+m");
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return windowSize() != "1280x800"; }, timeLimit(5)));
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return viewableChildren(windowId()).size() == 1; }, timeLimit(5)))
        << "the mini player came without its OpenGL window on show";
    type("ctrl+shift+m");
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return windowSize() == "1280x800"; }, timeLimit(5)));
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return viewableChildren(windowId()).size() == 1; }, timeLimit(5)))
        << "the full player came back without its OpenGL window on show";
    EXPECT_EQ(exitStatus(window.stop(SIGTERM, 15)), 0);
}

}  // namespace
}  // namespace corvatune::testing
