/*
 * Runs the PortAudio back end first where no sound server answers, then, in one test, against a
 * private PulseAudio server started later. Stderr is redirected into a temporary file meanwhile,
 * so the tests can count the lines that failed starts print and check that another thread's lines
 * survive the probing. A start that succeeds with no server means the machine has its own device,
 * and the test is skipped.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/audio/PortAudioBackend.h"
#include "support/PulseAudioServer.h"

using namespace corvatune;
using namespace corvatune::testing;

namespace {

/// Collects what this process writes to stderr while it lives.
class CapturedStderr {
public:
    // Redirecting the descriptor itself also catches output from C libraries and other threads.
    // The original is duplicated before dup2 replaces it, and mkstemp writes the real file name
    // into path_. If no file can be made, stderr stays as it was.
    CapturedStderr() : path_("/tmp/stderr-capture.XXXXXX"), saved_(dup(STDERR_FILENO)) {
        const int file = mkstemp(path_.data());
        if (file >= 0) {
            dup2(file, STDERR_FILENO);
            close(file);
        }
    }
    ~CapturedStderr() {
        restore();
        std::remove(path_.c_str());
    }
    // Reading ends the capture: stderr is restored first, so anything written later goes to the
    // original stream.
    std::string text() {
        restore();
        std::ifstream in(path_);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    void restore() {
        // The -1 left by an earlier restore makes a second call harmless, as when the destructor
        // runs after text().
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_;
};

/// Counts the blocks it is asked for; renders silence.
class CountingRenderer final : public AudioRenderer {
public:
    void streamWillStart(double, double) override {}
    void render(float* const* channels, std::uint32_t channelCount, std::uint32_t frames,
                const AudioRenderTime&) noexcept override {
        for (std::uint32_t c = 0; c < channelCount; ++c) std::fill_n(channels[c], frames, 0.0f);
        // Atomic because the test polls the count while the stream is running.
        blocks.fetch_add(1);
    }
    std::atomic<int> blocks{0};
};

TEST(PortAudioBackend, WithoutAServerStartsFailQuietlyAndAServerThatAppearsLaterIsFound) {
    PulseAudioServer server;
    server.exportAddress();  // nothing answers there yet
    PortAudioBackend backend;
    CountingRenderer renderer;
    {
        CapturedStderr captured;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::optional<std::string> error = backend.start(AudioStreamFormat{}, renderer);
            if (!error) GTEST_SKIP() << "this machine has a sound device of its own";
            EXPECT_FALSE(error->empty());
        }
        const std::string noise = captured.text();
        const auto lines = std::count(noise.begin(), noise.end(), '\n');
        // The limit covers both failed attempts together, not each one.
        EXPECT_LE(lines, 3) << noise;
        RecordProperty("stderrLines", static_cast<int>(lines));
    }
    EXPECT_FALSE(backend.isRunning());

    // The same backend object is started again, which shows that its earlier failures do not keep
    // it from finding a server that appears later.
    std::string why;
    if (!server.start(&why)) GTEST_SKIP() << "no private PulseAudio server for this test: " << why;
    server.startKeepAlive();
    const std::optional<std::string> error = backend.start(AudioStreamFormat{}, renderer);
    ASSERT_FALSE(error.has_value()) << *error;
    EXPECT_TRUE(backend.isRunning());
    EXPECT_GT(backend.outputLatency(), 0.0);
    // Waits at most 300 times 10 ms, about three seconds, and leaves early once ten blocks have
    // been rendered.
    for (int i = 0; i < 300 && renderer.blocks.load() < 10; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(renderer.blocks.load(), 10);
    backend.stop();
    EXPECT_FALSE(backend.isRunning());
}

// The device probe keeps the libraries quiet without taking stderr away from the rest of the
// program: a line another thread writes meanwhile still arrives.
TEST(PortAudioBackend, ProbingForADeviceLosesNoLineOtherThreadsWrite) {
    PulseAudioServer server;
    server.exportAddress();  // nothing answers there: the probe goes through every device
    PortAudioBackend backend;
    CountingRenderer renderer;
    CapturedStderr captured;
    std::atomic<bool> probing{true};
    int written = 0;
    std::thread writer([&] {
        static constexpr char kLine[] = "other thread\n";
        while (probing.load()) {
            // One write call per line, bypassing stdio buffers, keeps each line whole. Only
            // complete writes of 13 bytes are counted, so the total is what the file must hold.
            if (write(STDERR_FILENO, kLine, sizeof kLine - 1) == static_cast<ssize_t>(sizeof kLine - 1)) ++written;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        started = !backend.start(AudioStreamFormat{}, renderer).has_value();
    }
    // The writer is joined before the skip below, because destroying a joinable thread would
    // terminate the program. The join also makes the plain int written readable here.
    probing = false;
    writer.join();
    backend.stop();
    if (started) GTEST_SKIP() << "this machine has a sound device of its own";

    const std::string text = captured.text();
    std::size_t arrived = 0;
    for (std::size_t at = text.find("other thread\n"); at != std::string::npos; at = text.find("other thread\n", at + 1)) {
        ++arrived;
    }
    EXPECT_GT(written, 0);
    EXPECT_EQ(arrived, static_cast<std::size_t>(written)) << "lines written to stderr while the devices were probed went missing";
}

}  // namespace
