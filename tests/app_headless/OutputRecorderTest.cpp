/*
 * Checks that what goes into a recorder comes back out of its WAV file, and that the offline audio
 * backend keeps pace with the host clock. The recording tests go through open, consume and finish,
 * then read the file back; sample values that encode their own frame number turn that comparison
 * into a check of order and completeness. The backend test runs a stream against real time and
 * polls counters that the renderer updates while the test sleeps.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <thread>

#include "app/OutputRecorder.h"
#include "platform/audio/PacedOfflineBackend.h"
#include "platform/HostClock.h"
#include "support/PulseAudioServer.h"

namespace corvatune::testing {
namespace {

// Stereo blocks whose samples count up across blocks (right = −left), so a lost, repeated or
// reordered block shows in the file.
SharedPcmBuffer countingBlock(std::uint32_t firstFrame, std::uint32_t frames = 2048) {
    auto buffer = PcmBuffer::make(PcmFormat{44100, 2}, frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Whole numbers this small (below 102400 in these tests) are exact in a float, so the
        // tests may compare with equality. They lie far beyond ±1, so clipping or rescaling on the
        // way to the file would fail too.
        buffer->channelData(0)[i] = static_cast<float>(firstFrame + i);
        buffer->channelData(1)[i] = -static_cast<float>(firstFrame + i);
    }
    return buffer;
}

class OutputRecorderTest : public ::testing::Test {
protected:
    std::string path(const char* name) const { return directory.filePath(name).toStdString(); }
    // Declared before the recorder, so it is destroyed after it and the folder outlives the
    // recorder.
    QTemporaryDir directory;
    OutputRecorder recorder;
};

TEST_F(OutputRecorderTest, WritesEveryBlockInOrderAndStopsExactlyAtItsLength) {
    ASSERT_TRUE(recorder.open(path("take.wav"), 44100, 15000));
    std::uint32_t frame = 0;
    for (int block = 0; block < 10; ++block, frame += 2048) {
        recorder.consume(countingBlock(frame));
        if (block == 3) recorder.consume(nullptr);  // skipped
        // Block 7 holds frames 14336 to 16383 and crosses the limit of 15000, so the recorder
        // completes there, keeping 664 of its frames; blocks 8 and 9 must add nothing.
        EXPECT_EQ(recorder.isComplete(), frame + 2048 >= 15000) << block;
    }
    ASSERT_TRUE(recorder.finish()) << recorder.error();
    EXPECT_EQ(recorder.framesAccepted(), 15000u);

    const auto take = readStereoWav(path("take.wav"));
    ASSERT_EQ(take.left.size(), 15000u);
    for (std::size_t i = 0; i < take.left.size(); ++i) {
        ASSERT_EQ(take.left[i], static_cast<float>(i)) << i;
        ASSERT_EQ(take.right[i], -static_cast<float>(i)) << i;
    }
}

TEST_F(OutputRecorderTest, WithoutALimitRecordsUntilFinishedAndIgnoresLaterBlocks) {
    ASSERT_TRUE(recorder.open(path("open-ended.wav"), 44100, std::nullopt));
    std::thread tap([&] {
        for (std::uint32_t frame = 0; frame < 50 * 2048; frame += 2048) recorder.consume(countingBlock(frame));
    });
    // Joining first ensures that all 50 blocks are handed over before finish is called.
    tap.join();
    ASSERT_TRUE(recorder.finish());
    recorder.consume(countingBlock(0));
    EXPECT_FALSE(recorder.isComplete());
    EXPECT_EQ(readStereoWav(path("open-ended.wav")).left.size(), 50u * 2048u);
}

TEST_F(OutputRecorderTest, APathThatCannotBeWrittenFailsAtOnceWithAReason) {
    EXPECT_FALSE(recorder.open("/nonexistent/dir/take.wav", 44100, std::nullopt));
    EXPECT_NE(recorder.error().find("/nonexistent/dir/take.wav"), std::string::npos) << recorder.error();
    recorder.consume(countingBlock(0));  // nothing to write to, nothing happens
    EXPECT_FALSE(recorder.finish());
}

// A silent renderer that counts what it is asked for.
class CountingRenderer final : public AudioRenderer {
public:
    void streamWillStart(double, double) override {}
    void render(float* const* channels, std::uint32_t channelCount, std::uint32_t frames,
                const AudioRenderTime& time) noexcept override {
        for (std::uint32_t c = 0; c < channelCount; ++c) std::fill_n(channels[c], frames, 0.0f);
        lastBlockTime = time.hostSeconds;
        frameCount += frames;
    }
    // Atomic because the test thread reads both values while the stream is rendering.
    std::atomic<double> lastBlockTime{0};
    std::atomic<std::int64_t> frameCount{0};
};

TEST(PacedOfflineBackend, RendersAlongTheHostClockNeverFurtherAheadThanItsLead) {
    PacedOfflineBackend backend;
    CountingRenderer renderer;
    EXPECT_DOUBLE_EQ(backend.outputLatency(), PacedOfflineBackend::kLead);
    ASSERT_FALSE(backend.start(AudioStreamFormat{}, renderer));
    const double started = HostClock::nowSeconds();
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Read before the counters, so a block rendered in between looks early; the slack below
        // absorbs that.
        const double now = HostClock::nowSeconds();
        // A block is rendered no earlier than its time minus the lead (and one block of slack).
        EXPECT_LE(renderer.lastBlockTime.load(), now + PacedOfflineBackend::kLead + 512 / 44100.0);
        EXPECT_LE(double(renderer.frameCount.load()) / 44100.0,
                  now - started + PacedOfflineBackend::kLead + 2 * 512 / 44100.0);
    }
    // Forty sleeps of at least 10 ms last 0.4 s or more, so half of that leaves room for a slow
    // machine.
    EXPECT_GT(double(renderer.frameCount.load()) / 44100.0, 0.2) << "it keeps rendering";
    backend.stop();
    const std::int64_t stoppedAt = renderer.frameCount.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(renderer.frameCount.load(), stoppedAt) << "nothing is rendered after stop";
    EXPECT_FALSE(backend.isRunning());
}

}  // namespace
}  // namespace corvatune::testing
