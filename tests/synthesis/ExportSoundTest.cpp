// Runs the built program's --export-sound entry end to end and reads the files back with libsndfile.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/SoundLibrary.h"

using namespace corvatune;
namespace fs = std::filesystem;

namespace {

// `status` is the exit code of a run that ended normally and stays -1 for one that did not, so a
// crash cannot pass for one of the expected codes 0, 1 or 2.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built program in a scratch directory. GoogleTest builds a new fixture for each test, so
// tests never see each other's files, but the passes of a loop inside one test share the
// directory.
class ExportSoundTest : public ::testing::Test {
protected:
    ExportSoundTest() {
        // mkdtemp replaces the XXXXXX in place, so it needs a writable string rather than a
        // literal.
        std::string pattern = (fs::temp_directory_path() / "corvatune-export-XXXXXX").string();
        directory = mkdtemp(pattern.data());
    }
    ~ExportSoundTest() override { fs::remove_all(directory); }

    // Single quotes keep the shell from expanding or splitting a word, and an empty word still
    // arrives as an argument. The word itself must not contain a single quote.
    static std::string quoted(const std::string& word) { return "'" + word + "'"; }

    // A file that cannot be opened reads as an empty string.
    static std::string slurp(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /// Runs the program through the shell; `shellPrefix` may set limits for it first.
    ProgramRun exportSound(const std::vector<std::string>& arguments, const std::string& shellPrefix = "") const {
        // `exec` puts the program in the shell's place, so the status below is the program's own,
        // and limits or ignored signals set by `shellPrefix` carry over to it.
        std::string command = shellPrefix + "exec " + quoted(CORVATUNE_PROGRAM) + " --export-sound";
        for (const std::string& argument : arguments) command += " " + quoted(argument);
        const fs::path out = directory / "stdout.txt";
        const fs::path err = directory / "stderr.txt";
        command += " >" + quoted(out.string()) + " 2>" + quoted(err.string());
        ProgramRun run;
        const int raw = std::system(command.c_str());
        // std::system returns a wait status, not an exit code. Death by a signal, or a shell that
        // could not be started, becomes -1.
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = slurp(out);
        run.err = slurp(err);
        // The captures live in the test's directory and must go before returning, or `filesLeft`
        // would count them as leftovers of the program.
        fs::remove(out);
        fs::remove(err);
        return run;
    }

    // Lists the top level only, in no defined order, so compare it with at most one expected
    // entry.
    std::vector<fs::path> filesLeft() const {
        return {fs::directory_iterator(directory), fs::directory_iterator{}};
    }

    fs::path directory;
};

}  // namespace

TEST_F(ExportSoundTest, WritesTheSoundOfTheKeyAsFloatWav) {
    for (const char* keyText : {"kick", "hat1", "ohat", "lead-69", "bass-36-50", "pad-57.60.64-7"}) {
        SCOPED_TRACE(keyText);
        const std::string path = (directory / (std::string(keyText) + ".wav")).string();
        const ProgramRun run = exportSound({keyText, path});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.err.empty());

        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        // Rendered in this process by the same library, so the test checks the export path and not
        // the recipes.
        const SharedPcmBuffer expected = renderSound(*SoundKey::parse(keyText));
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ(info.channels, SoundKey::parse(keyText)->channelCount());
        EXPECT_EQ(info.frames, expected->frameLength());
        std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
        EXPECT_EQ(sf_readf_float(file, interleaved.data(), info.frames), info.frames);
        sf_close(file);
        // The file holds the library's samples bit for bit.
        for (std::uint32_t c = 0; c < expected->channelCount(); ++c) {
            for (std::uint32_t i = 0; i < expected->frameLength(); ++i) {
                // Samples are interleaved by frame: with two channels, frame 3 of channel 1 is at
                // 3 * 2 + 1 = 7.
                const float written = interleaved[i * expected->channelCount() + c];
                // Comparing bytes also tells -0.0 from 0.0, which == would not.
                ASSERT_EQ(std::memcmp(&written, expected->channelData(c) + i, sizeof(float)), 0)
                    << "channel " << c << " frame " << i;
            }
        }
    }
}

TEST_F(ExportSoundTest, UnknownKeysAreRefusedWithTheAcceptedForms) {
    for (const char* keyText : {"kik", "lead-128", "bass-36-52", "pad-57.60.64-1", "", "KICK"}) {
        SCOPED_TRACE(keyText);
        const ProgramRun run = exportSound({keyText, (directory / "out.wav").string()});
        EXPECT_EQ(run.status, 2);
        // The searched text ends in a newline, so the list of forms must close its line. With the
        // count below, that line is the whole message.
        EXPECT_NE(run.err.find("accepted keys: " + SoundKey::acceptedForms() + "\n"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(filesLeft().empty());
    }
}

TEST_F(ExportSoundTest, AnUnknownExtensionIsRefusedBeforeAnythingIsWritten) {
    const std::string path = (directory / "kick.aiff").string();
    const ProgramRun run = exportSound({"kick", path});
    EXPECT_EQ(run.status, 2);
    // rfind from position 0 can only match at the very start, so this is a prefix test; more
    // formats may follow .opus.
    EXPECT_EQ(run.err.rfind("corvatune: cannot write '" + path + "': the known sound formats are .wav, .flac, .ogg, .opus",
                            0),
              0u)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(filesLeft().empty());
}

TEST_F(ExportSoundTest, WrongArgumentCountIsAUsageError) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"kick"}, {"kick", "a.wav", "b.wav"}}) {
        const ProgramRun run = exportSound(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("--export-sound KEY FILE.wav"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(filesLeft().empty());
}

TEST_F(ExportSoundTest, UnwritablePathFailsWithOneLineAndLeavesNothing) {
    // A folder in the way, named as a sound file would be.
    const fs::path folder = directory / "taken.wav";
    fs::create_directory(folder);
    for (const fs::path& path : {directory / "missing" / "kick.wav", folder}) {
        SCOPED_TRACE(path);
        const ProgramRun run = exportSound({"kick", path.string()});
        // Status 1 marks a valid request that failed while writing; bad keys, extensions and
        // argument counts give 2.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(path.string()), std::string::npos) << run.err;
        // The folder must survive as well: cleaning up after the failure may not remove what was
        // there before.
        EXPECT_EQ(filesLeft(), std::vector<fs::path>{folder});
    }
}

TEST_F(ExportSoundTest, FailedWriteMidwayLeavesNothing) {
    // A 32 KiB file-size limit lets the header through and makes the pad's samples fail (EFBIG).
    const fs::path path = directory / "pad.wav";
    // The limit counts 512-byte blocks: 64 * 512 = 32768 bytes. Ignoring XFSZ makes the write
    // return an error; otherwise the signal would kill the program and the status would be -1.
    const ProgramRun run = exportSound({"pad-57.60.64-7", path.string()}, "trap '' XFSZ; ulimit -f 64; ");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(filesLeft().empty());
}
