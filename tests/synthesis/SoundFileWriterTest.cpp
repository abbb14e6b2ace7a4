#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/SoundFileWriter.h"

using namespace corvatune;
namespace fs = std::filesystem;

namespace {

// A private directory for one test's files, removed afterwards.
class TempDirectory {
public:
    TempDirectory() {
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

ReadBack readWav(const std::string& path) {
    ReadBack result;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &result.info);
    if (file == nullptr) return result;
    result.interleaved.resize(static_cast<std::size_t>(result.info.frames * result.info.channels));
    sf_readf_float(file, result.interleaved.data(), result.info.frames);
    sf_close(file);
    return result;
}

// A distinct value for every channel and frame, so a swapped channel or shifted frame shows.
float sampleValue(std::uint32_t channel, std::size_t frame) {
    return std::sin(0.001f * static_cast<float>(frame) + static_cast<float>(channel)) * 0.5f;
}

// One second of stereo music-like sound (two tones per channel), written in uneven blocks as the
// recorder and the replay hand them over.
struct StereoSound {
    static constexpr std::size_t kFrames = 44100;
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
    StereoSound() {
        for (std::size_t i = 0; i < kFrames; ++i) {
            const float t = static_cast<float>(i) / 44100.0f;
            left[i] = 0.4f * std::sin(2 * float(M_PI) * 220 * t) + 0.1f * std::sin(2 * float(M_PI) * 1760 * t);
            right[i] = 0.4f * std::sin(2 * float(M_PI) * 330 * t) + sampleValue(1, i) * 0.2f;
        }
    }
    bool writeTo(const std::string& path, std::string& error) const {
        SoundFileWriter writer;
        if (!writer.open(path, 44100.0, 2)) return error = writer.error(), false;
        for (std::size_t done = 0, block = 1000; done < kFrames; done += block, block = block * 3 % 7919 + 1) {
            block = std::min(block, kFrames - done);
            const float* channels[] = {left.data() + done, right.data() + done};
            if (!writer.write(channels, block)) return error = writer.error(), false;
        }
        if (!writer.close()) return error = writer.error(), false;
        return true;
    }
};

// The rate the file says its sound was made at, before any resampling.
int originalRate(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return 0;
    int rate = info.samplerate;
    sf_command(file, SFC_GET_ORIGINAL_SAMPLERATE, &rate, sizeof rate);
    sf_close(file);
    return rate;
}

std::vector<char> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What `soxi OPTION path` prints, as a number; -1 when soxi cannot read the file.
long soxi(const char* option, const std::string& path) {
    const std::string command = std::string("soxi ") + option + " '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    long value = -1;
    if (std::fscanf(pipe, "%ld", &value) != 1) value = -1;
    return pclose(pipe) == 0 ? value : -1;
}

// Every Ogg page with its stream serial number and checksum zeroed: the two fields libsndfile
// fills from a clock-seeded generator. Empty when `bytes` is not a sequence of whole Ogg pages.
std::vector<char> withoutOggSerial(std::vector<char> bytes) {
    for (std::size_t page = 0; page < bytes.size();) {
        if (page + 27 > bytes.size() || std::string(&bytes[page], 4) != "OggS") return {};
        const std::size_t segments = static_cast<unsigned char>(bytes[page + 26]);
        if (page + 27 + segments > bytes.size()) return {};
        std::size_t body = 0;
        for (std::size_t s = 0; s < segments; ++s) body += static_cast<unsigned char>(bytes[page + 27 + s]);
        std::fill_n(bytes.begin() + static_cast<long>(page) + 14, 4, 0);  // serial number
        std::fill_n(bytes.begin() + static_cast<long>(page) + 22, 4, 0);  // CRC
        page += 27 + segments + body;
    }
    return bytes;
}

}  // namespace

TEST(SoundFileWriter, WritesFloatWavWithAnyChannelCountAcrossChunks) {
    TempDirectory directory;
    for (std::uint32_t channels : {1u, 2u, 3u}) {
        SCOPED_TRACE(channels);
        // More frames than one interleaving chunk, written in two uneven calls.
        const std::size_t frames = 10007;
        std::vector<std::vector<float>> data(channels, std::vector<float>(frames));
        for (std::uint32_t c = 0; c < channels; ++c) {
            for (std::size_t i = 0; i < frames; ++i) data[c][i] = sampleValue(c, i);
        }
        const std::string path = directory.file("out" + std::to_string(channels) + ".wav");
        SoundFileWriter writer;
        ASSERT_TRUE(writer.open(path, 44100.0, channels)) << writer.error();
        std::vector<const float*> firstPart, secondPart;
        for (const auto& channel : data) {
            firstPart.push_back(channel.data());
            secondPart.push_back(channel.data() + 5000);
        }
        ASSERT_TRUE(writer.write(firstPart.data(), 5000));
        ASSERT_TRUE(writer.write(secondPart.data(), frames - 5000));
        EXPECT_EQ(writer.framesWritten(), frames);
        ASSERT_TRUE(writer.close()) << writer.error();

        const ReadBack back = readWav(path);
        EXPECT_EQ(back.info.samplerate, 44100);
        EXPECT_EQ(back.info.channels, static_cast<int>(channels));
        EXPECT_EQ(back.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
        EXPECT_EQ(back.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
        ASSERT_EQ(back.info.frames, static_cast<sf_count_t>(frames));
        for (std::size_t i = 0; i < frames; ++i) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                ASSERT_EQ(back.interleaved[i * channels + c], data[c][i]) << "frame " << i << " channel " << c;
            }
        }
    }
}

TEST(SoundFileWriter, DestroyingAnOpenWriterKeepsAValidFile) {
    TempDirectory directory;
    const std::string path = directory.file("kept.wav");
    const std::vector<float> samples(100, 0.25f);
    const float* channel = samples.data();
    {
        SoundFileWriter writer;
        ASSERT_TRUE(writer.open(path, 48000.0, 1));
        ASSERT_TRUE(writer.write(&channel, samples.size()));
    }
    const ReadBack back = readWav(path);
    EXPECT_EQ(back.info.frames, 100);
    EXPECT_EQ(back.info.samplerate, 48000);
}

TEST(SoundFileWriter, DiscardRemovesThePartialFile) {
    TempDirectory directory;
    const std::string path = directory.file("partial.wav");
    const std::vector<float> samples(100, 0.25f);
    const float* channel = samples.data();
    SoundFileWriter writer;
    ASSERT_TRUE(writer.open(path, 44100.0, 1));
    ASSERT_TRUE(writer.write(&channel, samples.size()));
    writer.discard();
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(fs::exists(path));
}

TEST(SoundFileWriter, FailedWriteIsReportedAndDiscardRemovesTheFile) {
    TempDirectory directory;
    const std::string path = directory.file("too-big.wav");
    const std::vector<float> samples(100000, 0.25f);
    const float* channel = samples.data();
    SoundFileWriter writer;
    ASSERT_TRUE(writer.open(path, 44100.0, 1));
    bool written = false;
    {
        // Writes past a 64 KiB file-size limit fail with EFBIG (the signal that would kill us is ignored).
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &limited);
        written = writer.write(&channel, samples.size());
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    EXPECT_FALSE(written);
    EXPECT_NE(writer.error().find(path), std::string::npos) << writer.error();
    writer.discard();
    EXPECT_FALSE(fs::exists(path));
}

TEST(SoundFileWriter, DiscardLeavesADeviceAlone) {
    TempDirectory directory;
    // A private null device, so that a wrong unlink could never touch the system's own.
    const std::string path = directory.file("null.wav");
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod needs root";
    SoundFileWriter writer;
    ASSERT_TRUE(writer.open(path, 44100.0, 1)) << writer.error();
    writer.discard();
    EXPECT_TRUE(fs::exists(path));
}

TEST(SoundFormat, TheFileNameEndChoosesTheFormatInAnyCase) {
    const struct {
        const char* path;
        const char* extension;  // nullptr: refused
    } cases[] = {
        {"mix.wav", ".wav"},     {"dir/MIX.FLAC", ".flac"}, {"a.b.Ogg", ".ogg"}, {"x.opus", ".opus"},
        {"x.aiff", nullptr},     {"x.wav.bak", nullptr},    {"x.wav/out", nullptr}, {"wav", nullptr},
        {"dir/.flac", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const SoundFormat* format = soundFormatFor(c.path);
        EXPECT_EQ(format ? std::string(format->extension) : "refused", c.extension ? c.extension : "refused");
        EXPECT_EQ(checkSoundFormat(c.path).empty(), c.extension != nullptr);
    }
    EXPECT_EQ(checkSoundFormat("x.aiff").rfind("cannot write 'x.aiff': the known sound formats are .wav, .flac, .ogg, .opus", 0),
              0u);
}

TEST(SoundFileWriter, FailuresAreReportedAsOneLineAndCreateNothing) {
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
        {directory.file("out.aiff"), 44100.0, 2},
        {directory.file("out"), 44100.0, 2},
        {directory.file(".wav"), 44100.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SoundFileWriter writer;
        EXPECT_FALSE(writer.open(c.path, c.sampleRate, c.channels));
        EXPECT_FALSE(writer.isOpen());
        EXPECT_FALSE(writer.error().empty());
        EXPECT_EQ(writer.error().find('\n'), std::string::npos);
        const float* none = nullptr;
        EXPECT_FALSE(writer.write(&none, 1)) << "writing without an open file must fail, not crash";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator{}), 0);
}

// The format of each extension, read back by libsndfile and by another program. libsndfile trims
// every codec's delay and padding. soxi's MP3 reader does not: it may count LAME's 1105 frames of
// encoder and decoder delay and the rest of the last 1152-frame MPEG frame. Opus is coded at 48 kHz
// only: the resampled length may round up by a frame, and the header keeps the rate it was made at.
TEST(SoundFileWriter, EachExtensionGivesItsFormat) {
    TempDirectory directory;
    const struct Case {
        const char* name;
        int format;
        int rate;
        long soxiExtraFrames;
        bool soxiReads;  // Debian's sox has no Opus reader
    } cases[] = {
        {"out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 0, true},
        {"Out.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 44100, 0, true},
        {"out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 0, true},
        {"out.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 0, false},
        {"out.Mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1105 + 1152, true},
    };
    const StereoSound sound;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = directory.file(c.name);
        const SoundFormat* format = soundFormatFor(path);
        if (format == nullptr && (c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) continue;  // libsndfile has no MP3
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->libsndfileFormat, c.format);
        std::string error;
        ASSERT_TRUE(sound.writeTo(path, error)) << error;
        const long frames = std::lround(StereoSound::kFrames * double(c.rate) / 44100.0);
        const ReadBack back = readWav(path);
        EXPECT_EQ(back.info.format, c.format);
        EXPECT_EQ(back.info.samplerate, c.rate);
        EXPECT_EQ(back.info.channels, 2);
        EXPECT_NEAR(back.info.frames, frames, c.rate == 44100 ? 0 : 1);
        EXPECT_EQ(originalRate(path), 44100);
        if (!c.soxiReads) continue;
        EXPECT_EQ(soxi("-r", path), c.rate);
        EXPECT_EQ(soxi("-c", path), 2);
        EXPECT_GE(soxi("-s", path), frames);
        EXPECT_LE(soxi("-s", path), frames + c.soxiExtraFrames);
    }
}

TEST(SoundFileWriter, FlacHoldsTheSamplesQuantisedTo24Bits) {
    TempDirectory directory;
    const StereoSound sound;
    const std::string path = directory.file("out.flac");
    std::string error;
    ASSERT_TRUE(sound.writeTo(path, error)) << error;
    const ReadBack back = readWav(path);
    ASSERT_EQ(back.info.frames, static_cast<sf_count_t>(StereoSound::kFrames));
    const float step = 1.0f / 8388608.0f;
    for (std::size_t i = 0; i < StereoSound::kFrames; ++i) {
        ASSERT_NEAR(back.interleaved[2 * i], sound.left[i], step) << "frame " << i;
        ASSERT_NEAR(back.interleaved[2 * i + 1], sound.right[i], step) << "frame " << i;
    }
}

TEST(SoundFileWriter, PeaksPastFullScaleClipInsteadOfWrappingRound) {
    TempDirectory directory;
    const std::vector<float> loud = {1.5f, -1.5f, 0.5f};
    const float* channel = loud.data();
    const std::string path = directory.file("loud.flac");
    SoundFileWriter writer;
    ASSERT_TRUE(writer.open(path, 44100.0, 1));
    ASSERT_TRUE(writer.write(&channel, loud.size()));
    ASSERT_TRUE(writer.close());
    const ReadBack back = readWav(path);
    ASSERT_EQ(back.interleaved.size(), 3u);
    EXPECT_NEAR(back.interleaved[0], 1.0f, 1e-6f);
    EXPECT_NEAR(back.interleaved[1], -1.0f, 1e-6f);
    EXPECT_NEAR(back.interleaved[2], 0.5f, 1e-6f);
}

// The same sound written twice gives the same bytes. libsndfile draws an Ogg stream's serial
// number from a clock-seeded generator and offers no way to set it, so Ogg files may differ in
// that field and in the page checksums over it, and nowhere else.
TEST(SoundFileWriter, TheSameSoundGivesTheSameBytes) {
    TempDirectory directory;
    const StereoSound sound;
    for (const SoundFormat& format : knownSoundFormats()) {
        SCOPED_TRACE(format.name);
        const std::string first = directory.file("first" + std::string(format.extension));
        const std::string second = directory.file("second" + std::string(format.extension));
        std::string error;
        ASSERT_TRUE(sound.writeTo(first, error)) << error;
        ASSERT_TRUE(sound.writeTo(second, error)) << error;
        const bool ogg = (format.libsndfileFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
        if (!ogg) {
            EXPECT_TRUE(bytesOf(first) == bytesOf(second));
            continue;
        }
        const std::vector<char> firstPages = withoutOggSerial(bytesOf(first));
        ASSERT_FALSE(firstPages.empty()) << "not a sequence of Ogg pages";
        EXPECT_TRUE(firstPages == withoutOggSerial(bytesOf(second)));
    }
}
