/*
 * Runs the replay command in-process against traces written to a temporary directory, then
 * inspects its exit status, its error text and the files it leaves. The fixture cases cover whole
 * runs: refused traces, protected input, the shape of the outputs and repeatability. The option
 * cases stop at parsing and touch no trace. Captured output must be collected in every case that
 * starts a capture, as GoogleTest allows only one capture per stream at a time.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/HeadlessCommand.h"
#include "app/ReplayCommand.h"
#include "platform/SoundFormat.h"
#include "replay/TraceFormat.h"

namespace corvatune {
namespace {

namespace fs = std::filesystem;

// Puts only the switch in front, so the trace path is the caller's first argument and an empty
// list gives a bare --replay.
CommandLine replayLine(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "--replay");
    return CommandLine::parse(arguments);
}

int runReplayWith(std::vector<std::string> arguments) { return runReplay(replayLine(std::move(arguments))); }

class ReplayCommand : public ::testing::Test {
protected:
    // The process id keeps parallel test processes apart, and removing the directory afterwards
    // lets the next case start with no outputs present.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("replay-command-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string writeTrace(const std::string& text) {
        const auto path = dir_ / "trace.jsonl";
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    // One header line, then the same single-core figures for each step. With no change lines in
    // between, a trace of n steps has exactly n + 1 lines, which the line number in the error test
    // relies on.
    static std::string validTrace(int steps) {
        std::string text = encodeTraceHeader(TraceHeader{MusicSettings{}, {CoreTopology::Kind::performance}}) + "\n";
        SystemMetrics m;
        m.cores = {0.4};
        m.cpu = 0.4;
        for (int i = 0; i < steps; ++i) text += encodeTraceStep(m) + "\n";
        return text;
    }

    fs::path dir_;
};

TEST_F(ReplayCommand, RefusesAMalformedTraceWithoutWritingAnything) {
    // The fault is on the last line, after many good steps: the check reads the whole trace first.
    const std::string trace = writeTrace(validTrace(200) + "{\"cpu\": 1}\n");
    ::testing::internal::CaptureStderr();
    const int status = runReplayWith({trace, "--out", path("mix.wav"), "--hits", path("hits.jsonl")});
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(said, "corvatune: " + trace + " line 202: missing field 'externalCPU'\n");
    EXPECT_FALSE(fs::exists(path("mix.wav")));
    EXPECT_FALSE(fs::exists(path("hits.jsonl")));
}

TEST_F(ReplayCommand, NeverWritesOverItsOwnTrace) {
    const std::string text = validTrace(4);
    const std::string trace = writeTrace(text);
    ::testing::internal::CaptureStderr();
    // The hit list is aimed at the trace itself. Refusing has to happen before any output is
    // opened, because opening the trace for writing would already empty it.
    EXPECT_EQ(runReplayWith({trace, "--out", path("mix.wav"), "--hits", trace}), 2);
    ::testing::internal::GetCapturedStderr();
    std::ifstream in(trace, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    EXPECT_FALSE(fs::exists(path("mix.wav")));
}

TEST_F(ReplayCommand, WritesTheMixAndOneHitPerLine) {
    const std::string trace = writeTrace(validTrace(16));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(runReplayWith({trace, "--out", path("mix.wav"), "--hits", path("hits.jsonl")}), 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_GT(fs::file_size(path("mix.wav")), 44100u * 2 * 4);
    std::ifstream hits(path("hits.jsonl"));
    std::string first;
    std::getline(hits, first);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The velocity's value is left open.
    EXPECT_EQ(first.rfind(R"({"step": 0, "time": 0, "voice": "kick", "velocity": )", 0), 0u) << first;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ReplayCommand, TwoReplaysASecondApartAreByteIdentical) {
    // A chunk stamped with the time of writing (libsndfile's PEAK) would tell the two files apart.
    const std::string trace = writeTrace(validTrace(16));
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(runReplayWith({trace, "--out", path("first.wav"), "--hits", path("first.jsonl")}), 0);
    // Waiting longer than a second makes sure that a timestamp in whole seconds would differ
    // between the two runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(runReplayWith({trace, "--out", path("second.wav"), "--hits", path("second.jsonl")}), 0);
    ::testing::internal::GetCapturedStdout();
    const std::string first = fileBytes(path("first.wav"));
    EXPECT_GT(first.size(), 44100u * 2 * 4);
    EXPECT_TRUE(first == fileBytes(path("second.wav"))) << "the two mixes differ";
    EXPECT_EQ(first.find("PEAK"), std::string::npos);
    EXPECT_EQ(fileBytes(path("first.jsonl")), fileBytes(path("second.jsonl")));
}

TEST(ReplayOptions, ArgumentErrorsSayWhatIsMissing) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // An empty value after "--out=" counts as missing, just like no value at all. Following a bare
    // "--", "--hits" is no longer an option but is still refused as an extra argument. The last
    // case takes its text from checkSoundFormat(), so the parser must pass that message on
    // unchanged.
    const Case cases[] = {
        {{}, "--replay needs a trace file (corvatune --replay TRACE.jsonl [--out MIX.wav] [--hits HITS.jsonl] [--midi SONG.mid])"},
        {{"--out", "m.wav"}, "--replay needs a trace file (corvatune --replay TRACE.jsonl [--out MIX.wav] [--hits HITS.jsonl] [--midi SONG.mid])"},
        {{"t.jsonl"}, "--replay needs --out MIX.wav or --midi SONG.mid"},
        {{"t.jsonl", "--out"}, "--out needs a value"},
        {{"t.jsonl", "--out="}, "--out needs a value"},
        {{"t.jsonl", "--out", "m.wav", "--loud"}, "--replay does not take '--loud' (it takes --out MIX.wav, --hits HITS.jsonl, --midi SONG.mid)"},
        {{"t.jsonl", "--out", "m.wav", "--", "--hits"}, "--replay does not take '--hits' (it takes --out MIX.wav, --hits HITS.jsonl, --midi SONG.mid)"},
        {{"t.jsonl", "--out", "m.aiff"}, checkSoundFormat("m.aiff")},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseReplayOptions(replayLine(c.arguments), error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(HeadlessCapture, TakesATracePathBesideTheOtherOptions) {
    std::string error;
    const auto options = parseHeadlessOptions(
        CommandLine::parse({"--headless", "--record", "a.wav", "--capture", "t.jsonl", "--duration", "5"}), error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->capturePath, "t.jsonl");
    EXPECT_EQ(options->recordPath, "a.wav");
    // The switch comes last with nothing after it. The error string is reused, so its text must
    // come from this second call.
    EXPECT_FALSE(parseHeadlessOptions(CommandLine::parse({"--headless", "--capture"}), error));
    EXPECT_EQ(error, "--capture needs a value");
}

}  // namespace
}  // namespace corvatune
