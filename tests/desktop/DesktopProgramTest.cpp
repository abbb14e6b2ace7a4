// The real program in a private desktop session, driven by the desktop's own tools: playerctl and
// dbus-send as media-control clients, xdotool as the user's keyboard, pactl to count the streams
// that play. The program is watched through its CORVATUNE_DIAGNOSTICS=1 lines.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>

#include "DesktopSession.h"

namespace corvatune::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A report says only whether the player plays, so paused() holds for a stopped player too; the
// step table of the playerctl test relies on that for stop. Both share one signature, so either
// can be handed to waitForReport.
bool playing(const Diagnostics& d) { return d.playing; }
bool paused(const Diagnostics& d) { return !d.playing; }
// Takes the raw wait status of a child. An exit with 0 gives 0, a death by SIGTERM (15) gives 143,
// so comparing with 0 also catches a program that a signal ended.
int exitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

/// Lines of `text` that are not the program's diagnostics: what it said besides them.
std::string otherLines(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::string other;
    while (std::getline(in, line)) {
        // The result is empty only if every line is a diagnostics line: even a blank line comes
        // back as a newline and fails a comparison with "".
        if (!line.starts_with("diagnostics ")) other += line + "\n";
    }
    return other;
}

// gtest builds a new fixture for each test, so each has its own session directory: settings saved
// and reports written by one test are not seen by the next.
class InSession : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // The skip leaves SetUp and the test body is not run, but TearDown still is, then with no
        // program launched.
        if (!session_.start(why)) GTEST_SKIP() << why;
    }

    void TearDown() override {
        // A failed ASSERT leaves the test body early with the program still running. Nothing
        // checks how it ends here, so it is killed outright.
        if (program_.isRunning()) program_.stop(SIGKILL);
    }

    // Taken by value because the command and the player's name are put in front: {"status"} runs
    // as playerctl --player=corvatune status.
    DesktopSession::Result playerctl(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"playerctl", "--player=corvatune"});
        return session_.run(arguments);
    }

    /// Waits until playerctl reports `status`.
    bool statusBecomes(const std::string& status, double timeout = timeLimit(5)) {
        // Each poll runs a playerctl of its own. One that fails or prints another status just does
        // not match, and the polling goes on until the time is up.
        return DesktopSession::waitUntil([&] { return playerctl({"status"}).out == status; }, timeout);
    }

    /// Starts the program and waits until it answers on the bus.
    void launch(const std::vector<std::string>& arguments, const std::vector<std::string>& extra = {}) {
        // An ASSERT in a helper leaves only the helper: after a failed launch the test body
        // carries on and its own checks fail as well.
        program_ = session_.launch(arguments, "program", extra);
        ASSERT_TRUE(program_.isStarted());
        ASSERT_TRUE(DesktopSession::waitUntil([&] { return playerctl({"status"}).status == 0; }, startUpSeconds()))
            << "the player never appeared on the bus\n" << readText(session_.path("program.err"));
    }

    // Taken before an action and passed to waitForReport as `after`, this makes the wait skip the
    // lines that were there already.
    std::size_t reportCount() const { return session_.reports("program").size(); }

    DesktopSession session_;
    ChildProcess program_;
};

TEST_F(InSession, PlayerctlDrivesTheWindowsTransport) {
    launch({});
    EXPECT_EQ(playerctl({"status"}).out, "Stopped");
    struct Step {
        const char* command;
        const char* status;
        bool playing;
    };
    // Each step starts from the state the one before left, so the order matters: play-pause is
    // tried from Paused and from Stopped, where it plays, and from Playing, where it pauses.
    for (const Step& step : {Step{"play", "Playing", true}, {"pause", "Paused", false}, {"play-pause", "Playing", true},
                             {"stop", "Stopped", false}, {"play-pause", "Playing", true}, {"play-pause", "Paused", false}}) {
        SCOPED_TRACE(step.command);
        // Counted before the command: otherwise a line from an earlier step, such as the playing
        // one of the first step, would satisfy the third at once.
        const std::size_t before = reportCount();
        ASSERT_EQ(playerctl({step.command}).status, 0);
        EXPECT_TRUE(statusBecomes(step.status)) << playerctl({"status"}).out;
        // The window's transport (the model its play button shows) follows.
        EXPECT_TRUE(session_.waitForReport("program", step.playing ? playing : paused, timeLimit(5), before));
    }
    // Status 0 needs the program to handle SIGTERM and leave normally; the signal's default action
    // would give 143.
    EXPECT_EQ(exitStatus(program_.stop(SIGTERM, 15)), 0) << readText(session_.path("program.err"));
}

TEST_F(InSession, VolumeAndMetadataAreTheModels) {
    launch({});
    ASSERT_EQ(playerctl({"volume", "0.3"}).status, 0);
    // atof yields the double nearest to the printed text, so 0.300000 equals the literal 0.3
    // exactly. Empty output reads as 0 and is polled again.
    EXPECT_TRUE(DesktopSession::waitUntil(
        [&] { return std::atof(playerctl({"volume"}).out.c_str()) == 0.3; }, timeLimit(5)))
        << playerctl({"volume"}).out;
    // The newline closes the value: volume=0.35 would not match.
    EXPECT_TRUE(DesktopSession::waitUntil(
        [&] { return readText(session_.settingsPath()).find("volume=0.3\n") != std::string::npos; }, timeLimit(5)))
        << readText(session_.settingsPath());

    const std::string metadata = playerctl({"metadata"}).out;
    EXPECT_NE(metadata.find("xesam:title"), std::string::npos) << metadata;
    EXPECT_EQ(playerctl({"metadata", "title"}).out, "Live Mix");
    EXPECT_EQ(playerctl({"metadata", "album"}).out, "A \u00B7 Minor Pentatonic");
    EXPECT_EQ(playerctl({"metadata", "artist"}).out, "Corvatune");
}

TEST_F(InSession, FollowSeesAChangeMadeInTheWindow) {
    launch({});
    // Started directly and not through run(), which would wait for a tool that goes on following.
    // It also needs an output file of its own, as run() reuses tool.out.
    ChildProcess follow(ChildProcess::Spec{.arguments = {"playerctl", "--player=corvatune", "--follow", "status"},
                                           .environment = session_.environment(),
                                           .standardOutput = session_.path("follow.out")});
    // The first line proves that the follower is listening; a key pressed before that could change
    // the status unseen.
    ASSERT_TRUE(DesktopSession::waitUntil(
        [&] { return readText(session_.path("follow.out")) == "Stopped\n"; }, timeLimit(5)))
        << readText(session_.path("follow.out"));
    // Space in the window plays, as the user would press it.
    const DesktopSession::Result key = session_.run(
        {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Corvatune$", "windowfocus", "--sync", "key", "space"});
    ASSERT_EQ(key.status, 0) << key.err;
    // The whole file is compared, so an extra or repeated status fails as much as a missing one.
    EXPECT_TRUE(DesktopSession::waitUntil(
        [&] { return readText(session_.path("follow.out")) == "Stopped\nPlaying\n"; }, timeLimit(5)))
        << readText(session_.path("follow.out"));
    follow.stop(SIGTERM);
}

TEST_F(InSession, TheWindowComesUpWithTheKeyboardFocus) {
    // Started by the user, the window is raised and takes the keys at once: Space plays
    // without a click first.
    launch({});
    // This search only finds the window and, unlike the command that presses Space above, does not
    // focus it: the focus seen below must come from the start itself.
    const DesktopSession::Result window =
        session_.run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Corvatune$"});
    ASSERT_EQ(window.status, 0) << window.err;
    // xdotool prints one id per line and the first is kept. With a single line find() returns
    // npos, and substr then takes it all.
    const std::string id = window.out.substr(0, window.out.find('\n'));
    std::string focused;
    EXPECT_TRUE(DesktopSession::waitUntil(
        [&] {
            focused = session_.run({"xdotool", "getwindowfocus"}).out;
            return focused.substr(0, focused.find('\n')) == id;
        },
        timeLimit(5)))
        << "focus is on " << focused << ", the window is " << id;
}

TEST_F(InSession, HeadlessAnswersAndItsQuitEndsItCleanly) {
    launch({"--headless"});
    // No start state and no play command is given: headless mode must begin to play by itself.
    EXPECT_TRUE(statusBecomes("Playing"));
    const DesktopSession::Result quit =
        session_.run({"dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.corvatune",
                      "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Quit"});
    EXPECT_EQ(quit.status, 0) << quit.err;
    const auto asked = Clock::now();
    // Signal 0 only waits: the program must end by itself, through its fade-out.
    const int status = program_.stop(0, startUpSeconds());
    // The wait above is longer than this limit (15 s against 5, or 90 against 30 in a slow build),
    // so a late but proper exit fails on its time and still shows its status.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - asked).count(), timeLimit(5.0));
    EXPECT_EQ(exitStatus(status), 0);
    EXPECT_EQ(otherLines(readText(session_.path("program.err"))), "");
}

TEST_F(InSession, ASecondWindowRaisesTheFirstAndEnds) {
    // The first window plays, then hides (no window manager here can minimise it).
    launch({}, {"CORVATUNE_START_STATE=playing,minimized"});
    ASSERT_TRUE(session_.waitForReport("program", playing, startUpSeconds()));
    // back() needs at least one report, which the wait above has made sure of.
    const auto frames = [&] { return session_.reports("program").back().frames.value_or(-1); };
    std::int64_t hiddenFrames = -1;
    ASSERT_TRUE(DesktopSession::waitUntil(
        [&] {
            const std::int64_t now = frames();
            const bool still = now == hiddenFrames;
            hiddenFrames = now;
            return still;
        },
        startUpSeconds()))
        << "the window never stopped drawing";

    // Its own name sends its output to second.out and second.err, so the reports of the two
    // processes stay apart.
    ChildProcess second = session_.launch({}, "second");
    const auto started = Clock::now();
    const int status = second.stop(0, 10);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - started).count(), timeLimit(2.0));
    EXPECT_EQ(exitStatus(status), 0) << readText(session_.path("second.err"));
    EXPECT_TRUE(session_.reports("second").empty()) << "the second start ran a player";

    // The first window shows again and draws; one stream plays.
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return frames() > hiddenFrames; }, timeLimit(5)))
        << "the first window stayed hidden";
    const DesktopSession::Result streams = session_.run({"pactl", "list", "sink-inputs"});
    std::size_t count = 0;
    // Counts the streams whose process is corvatune, as the list may hold others. Moving `at` one
    // past each match keeps find() from returning the same one for ever.
    for (std::size_t at = 0; (at = streams.out.find("application.process.binary = \"corvatune\"", at)) != std::string::npos;
         ++at) {
        ++count;
    }
    EXPECT_EQ(count, 1u) << streams.out;
}

TEST_F(InSession, OtherModesRunBesideTheWindow) {
    launch({});
    ChildProcess headless = session_.launch({"--headless", "--duration", "1", "--record", session_.path("beside.wav")},
                                            "headless");
    // The time allowed covers the start and the second of sound that is recorded.
    EXPECT_EQ(exitStatus(headless.stop(0, startUpSeconds() + 10)), 0) << readText(session_.path("headless.err"));
    EXPECT_NE(readText(session_.path("headless.out")).find("Recorded"), std::string::npos);
    ChildProcess version = session_.launch({"--version"}, "version");
    EXPECT_EQ(exitStatus(version.stop(0, 10)), 0);
    EXPECT_TRUE(program_.isRunning());
}

/// Without a session bus the program plays and says nothing about it.
class WithoutSessionBus : public InSession, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(WithoutSessionBus, PlaysAndSaysNothing) {
    // Not through launch(), which waits for an answer on the session bus that cannot come here.
    // The extra entry replaces the session's own bus address.
    program_ = session_.launch(GetParam(), "program",
                               {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus", "CORVATUNE_START_STATE=playing"});
    const bool window = GetParam().empty();
    // No arguments means the window, which must also have drawn a frame; headless mode only has to
    // play.
    ASSERT_TRUE(session_.waitForReport(
        "program", [window](const Diagnostics& d) { return d.playing && (!window || d.frames.value_or(0) > 0); },
        startUpSeconds()))
        << readText(session_.path("program.err"));
    EXPECT_EQ(exitStatus(program_.stop(SIGTERM, 15)), 0);
    // Read after the program has ended, so that messages from its shutdown count too.
    EXPECT_EQ(otherLines(readText(session_.path("program.err"))), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, WithoutSessionBus,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--headless"}),
                         [](const auto& info) { return info.param.empty() ? "window" : "headless"; });

}  // namespace
}  // namespace corvatune::testing
