// The real window, playing into a private PulseAudio null sink under a private X server, while
// the sound server is killed: for a few seconds (the music must come back without a word to the
// user), for good (the user must be told, and the player stops), or before the program starts
// (a clear message, and the window keeps drawing). The program is watched through its
// CORVATUNE_DIAGNOSTICS=1 lines: transport state, the message shown, frames painted.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "ProgramUnderTest.h"
#include "support/ChildProcess.h"
#include "support/PrivateXServer.h"
#include "support/PulseAudioServer.h"
#include "support/TimingIsMeaningful.h"

namespace corvatune::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kStartFailed = "Audio engine failed to start: ";
constexpr double kRate = 44100.0;
constexpr float kSilence = 0.001f;  // RMS of a 10 ms block below this counts as silence (-60 dBFS)

// How long the window may take to come up and report: a sanitized debug build starts slowly.
const double kStartUp = kTimingIsMeaningful ? 15 : 90;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

/// Seconds from the start of the recording to its first 10 ms block that is not silent.
std::optional<double> firstSound(const std::vector<float>& samples) {
    constexpr std::size_t kBlock = 441;
    for (std::size_t at = 0; at + kBlock <= samples.size(); at += kBlock) {
        if (rms(samples, at, at + kBlock) > kSilence) return double(at) / kRate;
    }
    return std::nullopt;
}

class WindowUnderFaults : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!display_.start(&why)) GTEST_SKIP() << "no private X server: " << why;
        runtime_ = directory_.path().toStdString() + "/runtime";
        mkdir(runtime_.c_str(), 0700);
    }

    void TearDown() override {
        if (program_.isRunning()) program_.stop(SIGKILL);
    }

    bool startSoundServer() {
        std::string why;
        if (!server_.start(&why)) {
            skipReason_ = "no private PulseAudio server: " + why;
            return false;
        }
        server_.startKeepAlive();
        return true;
    }

    /// The window, asked to play at once, on `pulseServer`.
    void launch(const std::string& pulseServer) {
        const std::string dir = directory_.path().toStdString();
        program_ = ChildProcess(ChildProcess::Spec{
            .arguments = {CORVATUNE_PROGRAM},
            .environment = {"DISPLAY=" + display_.display(), "QT_QPA_PLATFORM=xcb", "PULSE_SERVER=" + pulseServer,
                            "XDG_RUNTIME_DIR=" + runtime_, "XDG_CONFIG_HOME=" + dir + "/config",
                            "CORVATUNE_START_STATE=playing", "CORVATUNE_DIAGNOSTICS=1",
                            leakSuppressionsFor(CORVATUNE_LSAN_SUPPRESSIONS)},
            .standardOutput = dir + "/out.txt",
            .standardError = errorsPath()});
        ASSERT_TRUE(program_.isStarted());
    }

    std::string errorsPath() const { return directory_.path().toStdString() + "/err.txt"; }
    std::vector<Diagnostics> reports() const { return readDiagnostics(errorsPath()); }

    /// Waits for a diagnostics line that satisfies `wanted`; the line, or nothing after `timeout`.
    std::optional<Diagnostics> waitFor(const std::function<bool(const Diagnostics&)>& wanted, double timeout) {
        const auto start = Clock::now();
        std::size_t seen = 0;
        while (since(start) < timeout && program_.isRunning()) {
            const std::vector<Diagnostics> lines = reports();
            for (; seen < lines.size(); ++seen) {
                if (wanted(lines[seen])) return lines[seen];
            }
            sleepFor(0.05);
        }
        return std::nullopt;
    }

    /// Records the sink for about `seconds` from now; the recording and when its first frame was
    /// played. That is counted back from the recording's end, since a recorder may take a second
    /// or more to begin.
    std::pair<PulseAudioServer::Recording, Clock::time_point> recordSink(const std::string& name, double seconds) {
        auto recorder = server_.record(name);
        sleepFor(seconds);
        EXPECT_TRUE(recorder->waitUntilRecording());
        const auto ended = Clock::now();
        PulseAudioServer::Recording recording = recorder->stop();
        const auto length = std::chrono::duration<double>(double(recording.left.size()) / kRate);
        return {std::move(recording), ended - std::chrono::duration_cast<Clock::duration>(length)};
    }

    /// Ends the program as a user would (SIGTERM) and expects a clean exit.
    void expectCleanExit() {
        const int status = program_.stop(SIGTERM, 15);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << readText(errorsPath());
    }

    static bool playing(const Diagnostics& d) { return d.playing; }
    static bool showsAnError(const Diagnostics& d) { return !d.error.empty(); }

    PrivateXServer display_;
    PulseAudioServer server_;
    QTemporaryDir directory_;
    std::string runtime_;
    std::string skipReason_;
    ChildProcess program_;
};

TEST_F(WindowUnderFaults, MusicReturnsSilentlyWhenTheSoundServerComesBack) {
    if (!startSoundServer()) GTEST_SKIP() << skipReason_;
    launch(server_.address());
    ASSERT_TRUE(waitFor(playing, kStartUp)) << readText(errorsPath());
    sleepFor(1.0);
    const auto [before, beganBefore] = recordSink("before.wav", 2.0);
    ASSERT_GT(rms(before.left), kSilence) << "no music before the fault";

    server_.kill();
    sleepFor(3.0);
    std::string why;
    // The null sink stalls a stream that finds it idle for a second or two, which a real device
    // does not: the server comes back with its keep-alive already playing.
    ASSERT_TRUE(server_.startWithKeepAlive(&why)) << why;
    const auto returned = Clock::now();
    const auto [after, beganAfter] = recordSink("after.wav", 4.0);

    // The music was back this long after the server (or sooner, when the recording began with it).
    const std::optional<double> sound = firstSound(after.left);
    ASSERT_TRUE(sound.has_value()) << "no music in the 4 s after the server came back";
    const double backAfter = std::chrono::duration<double>(beganAfter - returned).count() + *sound;
    if (kTimingIsMeaningful) {
        EXPECT_LE(backAfter, 2.0) << "seconds from the server's return to the music's";
    }
    RecordProperty("musicBackAfterMs", static_cast<int>(backAfter * 1000));
    RecordProperty("recordingBeganAfterMs", static_cast<int>((backAfter - *sound) * 1000));
    EXPECT_GT(rms(after.left, after.left.size() / 2), kSilence) << "the music did not keep playing";

    const std::vector<Diagnostics> lines = reports();
    ASSERT_FALSE(lines.empty());
    for (const Diagnostics& d : lines) EXPECT_EQ(d.error, "") << "a message was shown for a fault that mended itself";
    EXPECT_TRUE(lines.back().playing);
    expectCleanExit();
}

TEST_F(WindowUnderFaults, AServerGoneForGoodStopsThePlayerWithTheReasonAfterTheRetries) {
    if (!startSoundServer()) GTEST_SKIP() << skipReason_;
    launch(server_.address());
    ASSERT_TRUE(waitFor(playing, kStartUp)) << readText(errorsPath());
    sleepFor(2.0);
    server_.kill();
    const auto killed = Clock::now();

    const std::optional<Diagnostics> told = waitFor(showsAnError, 30);
    ASSERT_TRUE(told.has_value()) << "no message 30 s after the server died\n" << readText(errorsPath());
    const double after = since(killed);
    EXPECT_TRUE(told->error.starts_with(kStartFailed)) << told->error;
    EXPECT_GT(told->error.size(), std::string(kStartFailed).size() + 1) << "the message names no reason";
    EXPECT_FALSE(told->playing) << "the player still shows play after the message";
    // Twenty attempts half a second apart, the first 0.15 s after the stream ended.
    EXPECT_GE(after, 9.0) << "gave up before the retries were through";
    if (kTimingIsMeaningful) {
        EXPECT_LE(after, 16.0);
    }
    RecordProperty("messageAfterMs", static_cast<int>(after * 1000));
    // The player stays stopped: no new attempt turns it back on.
    sleepFor(2.0);
    EXPECT_FALSE(reports().back().playing);
    expectCleanExit();
}

TEST_F(WindowUnderFaults, PlayWithoutAnySoundServerSaysSoAndTheWindowKeepsDrawing) {
    launch("unix:/nonexistent/pulse-native");
    const std::optional<Diagnostics> told = waitFor(showsAnError, kStartUp);
    ASSERT_TRUE(told.has_value()) << reports().size() << " diagnostics lines, none with a message\n"
                                  << readText(errorsPath());
    EXPECT_TRUE(told->error.starts_with(kStartFailed)) << told->error;
    EXPECT_GT(told->error.size(), std::string(kStartFailed).size() + 1) << "the message names no reason";
    EXPECT_FALSE(told->playing);
    ASSERT_TRUE(told->frames.has_value());

    // The visuals go on beside the alert: at well over 10 frames a second even on a busy machine,
    // and still going, if much slower, in an instrumented build.
    const double window = kTimingIsMeaningful ? 2.0 : 12.0;
    sleepFor(window);
    const Diagnostics later = reports().back();
    ASSERT_TRUE(later.frames.has_value());
    EXPECT_GE(*later.frames - *told->frames, 20) << "frames painted in the " << window << " s after the message";
    EXPECT_EQ(later.error, told->error);
    expectCleanExit();
}

}  // namespace
}  // namespace corvatune::testing
