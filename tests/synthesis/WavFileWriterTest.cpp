/*
 * Writes WAV files into a temporary directory and either reads them back with libsndfile or looks
 * at what remains on disk after a close, a destruction, a discard or a failure. A writer is
 * opened, given blocks of samples through one pointer per channel, then closed or discarded. Each
 * test declares its directory before its writer, so the writer lets go of its file before the
 * directory is removed.
 */
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/WavFileWriter.h"

using namespace corvatune;
namespace fs = std::filesystem;

namespace {

// A private directory for one test's files, removed afterwards.
class TempDirectory {
public:
    TempDirectory() {
        // mkdtemp overwrites the six X characters in place, so the pattern must be a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "corvatune-wav-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDirectory() { fs::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct ReadBack {
    SF_INFO info{};
    std::vector<float> interleaved;
};

// If the file cannot be opened, the result has no samples, and the callers' checks of rate and
// frame count fail instead of this helper. The info starts zeroed because libsndfile wants the
// format field to be zero when opening for reading.
ReadBack readWav(const std::string& path) {
    ReadBack result;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &result.info);
    if (file == nullptr) return result;
    // libsndfile counts frames per channel, so 10007 stereo frames need 20014 floats.
    result.interleaved.resize(static_cast<std::size_t>(result.info.frames * result.info.channels));
    sf_readf_float(file, result.interleaved.data(), result.info.frames);
    sf_close(file);
    return result;
}

// A distinct value for every channel and frame, so a swapped channel or shifted frame shows.
float sampleValue(std::uint32_t channel, std::size_t frame) {
    return std::sin(0.001f * static_cast<float>(frame) + static_cast<float>(channel)) * 0.5f;
}

}  // namespace

TEST(WavFileWriter, WritesFloatWavWithAnyChannelCountAcrossChunks) {
    TempDirectory directory;
    for (std::uint32_t channels : {1u, 2u, 3u}) {
        SCOPED_TRACE(channels);
        // More frames than one interleaving chunk, written in two uneven calls.
        const std::size_t frames = 10007;
        // One vector per channel: the writer takes separate channels and interleaves them itself.
        std::vector<std::vector<float>> data(channels, std::vector<float>(frames));
        for (std::uint32_t c = 0; c < channels; ++c) {
            for (std::size_t i = 0; i < frames; ++i) data[c][i] = sampleValue(c, i);
        }
        const std::string path = directory.file("out" + std::to_string(channels) + ".wav");
        WavFileWriter writer;
        ASSERT_TRUE(writer.open(path, 44100.0, channels)) << writer.error();
        std::vector<const float*> firstPart, secondPart;
        for (const auto& channel : data) {
            firstPart.push_back(channel.data());
            // The second call starts 5000 frames into each channel and writes the other 5007.
            secondPart.push_back(channel.data() + 5000);
        }
        ASSERT_TRUE(writer.write(firstPart.data(), 5000));
        ASSERT_TRUE(writer.write(secondPart.data(), frames - 5000));
        EXPECT_EQ(writer.framesWritten(), frames);
        // Closed before reading back, so that all samples and the final header sizes are in the
        // file.
        ASSERT_TRUE(writer.close()) << writer.error();

        const ReadBack back = readWav(path);
        EXPECT_EQ(back.info.samplerate, 44100);
        EXPECT_EQ(back.info.channels, static_cast<int>(channels));
        EXPECT_EQ(back.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
        EXPECT_EQ(back.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
        ASSERT_EQ(back.info.frames, static_cast<sf_count_t>(frames));
        for (std::size_t i = 0; i < frames; ++i) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                // Frame i of channel c lies at i * channels + c: with three channels, frame 2 of
                // channel 1 is at index 7. The comparison is exact because the file stores the
                // same 32-bit floats. The assertion stops at the first mismatch instead of
                // reporting thousands.
                ASSERT_EQ(back.interleaved[i * channels + c], data[c][i]) << "frame " << i << " channel " << c;
            }
        }
    }
}

TEST(WavFileWriter, DestroyingAnOpenWriterKeepsAValidFile) {
    TempDirectory directory;
    const std::string path = directory.file("kept.wav");
    const std::vector<float> samples(100, 0.25f);
    const float* channel = samples.data();
    {
        // No close() follows: the destructor at the end of this scope must finish the file by
        // itself.
        WavFileWriter writer;
        ASSERT_TRUE(writer.open(path, 48000.0, 1));
        // A mono write passes the address of the single channel pointer, as an array of one.
        ASSERT_TRUE(writer.write(&channel, samples.size()));
    }
    const ReadBack back = readWav(path);
    EXPECT_EQ(back.info.frames, 100);
    EXPECT_EQ(back.info.samplerate, 48000);
}

TEST(WavFileWriter, DiscardRemovesThePartialFile) {
    TempDirectory directory;
    const std::string path = directory.file("partial.wav");
    const std::vector<float> samples(100, 0.25f);
    const float* channel = samples.data();
    WavFileWriter writer;
    ASSERT_TRUE(writer.open(path, 44100.0, 1));
    ASSERT_TRUE(writer.write(&channel, samples.size()));
    writer.discard();
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(fs::exists(path));
}

// 100000 mono floats take 400000 bytes, well over the limit of 65536, so the write cannot
// complete.
TEST(WavFileWriter, FailedWriteIsReportedAndDiscardRemovesTheFile) {
    TempDirectory directory;
    const std::string path = directory.file("too-big.wav");
    const std::vector<float> samples(100000, 0.25f);
    const float* channel = samples.data();
    WavFileWriter writer;
    ASSERT_TRUE(writer.open(path, 44100.0, 1));
    bool written = false;
    {
        // Writes past a 64 KiB file-size limit fail with EFBIG (the signal that would kill us is ignored).
        rlimit saved{};
        // The limit holds for the whole process, so the old one is kept and put back right after
        // the write. The result is only stored in between and checked later, so no assertion
        // output is written under the limit.
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Only the soft limit is lowered. An unprivileged process could not raise a lowered hard
        // limit again.
        limited.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &limited);
        written = writer.write(&channel, samples.size());
        setrlimit(RLIMIT_FSIZE, &saved);
        // The handler comes back after the limit, so no write can meet the low limit with the
        // signal's default action in force.
        std::signal(SIGXFSZ, previousHandler);
    }
    EXPECT_FALSE(written);
    EXPECT_NE(writer.error().find(path), std::string::npos) << writer.error();
    writer.discard();
    EXPECT_FALSE(fs::exists(path));
}

TEST(WavFileWriter, DiscardLeavesADeviceAlone) {
    TempDirectory directory;
    // A private null device, so that a wrong unlink could never touch the system's own.
    const std::string path = directory.file("null");
    // Major 1, minor 3 is the null device on Linux. Creating a device node needs privileges, so
    // the test is skipped without them.
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod needs root";
    WavFileWriter writer;
    ASSERT_TRUE(writer.open(path, 44100.0, 1)) << writer.error();
    writer.discard();
    EXPECT_TRUE(fs::exists(path));
}

// Each row must fail in open, leave the writer closed and give an error without a line break. The
// NaN rate has its own row because NaN compares false with every number, so a check for rate <= 0
// would let it through.
TEST(WavFileWriter, FailuresAreReportedAsOneLineAndCreateNothing) {
    TempDirectory directory;
    struct Case {
        std::string path;
        double sampleRate;
        std::uint32_t channels;
    };
    const Case cases[] = {
        {directory.file("missing-dir/out.wav"), 44100.0, 1},
        {directory.path().string(), 44100.0, 1},  // a directory, not a file
        {directory.file("no-channels.wav"), 44100.0, 0},
        {directory.file("no-rate.wav"), 0.0, 2},
        {directory.file("nan-rate.wav"), std::nan(""), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        WavFileWriter writer;
        EXPECT_FALSE(writer.open(c.path, c.sampleRate, c.channels));
        EXPECT_FALSE(writer.isOpen());
        EXPECT_FALSE(writer.error().empty());
        EXPECT_EQ(writer.error().find('\n'), std::string::npos);
        const float* none = nullptr;
        // The channel pointer is null, so write must return before it reads any sample.
        EXPECT_FALSE(writer.write(&none, 1)) << "writing without an open file must fail, not crash";
    }
    // No entry at all: neither the refused files nor the missing parent directory may have been
    // created.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator{}), 0);
}
