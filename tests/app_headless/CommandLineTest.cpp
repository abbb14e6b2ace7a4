// The one command-line parser: every entry's options, in both spellings, and its refusals.

#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "app/HeadlessCommand.h"
#include "app/MetricsCommand.h"
#include "app/RendererOption.h"
#include "app/ReplayCommand.h"

namespace corvatune {
namespace {

using Entry = CommandLine::Entry;

// Parsing has two steps: CommandLine::parse splits the words and picks the entry, then the entry's
// own function turns the texts into typed options, or returns nothing and leaves the reason in the
// error. A flag such as --midi-out stands without a value, while 2.5 and max arrive as text and
// come out as a number and a level.
TEST(CommandLine, EveryEntryTakesOptionEqualsValue) {
    std::string error;
    const auto headless = parseHeadlessOptions(
        CommandLine::parse({"--headless", "--duration=2.5", "--stress=max", "--hits=h.jsonl", "--midi-out"}), error);
    ASSERT_TRUE(headless) << error;
    EXPECT_EQ(headless->durationSeconds, 2.5);
    EXPECT_EQ(headless->stress, StressLevel::max);
    EXPECT_EQ(headless->hitsPath, "h.jsonl");
    EXPECT_TRUE(headless->midiOut);
    const auto onOutput = parseHeadlessOptions(CommandLine::parse({"--headless", "--output=usb.headset"}), error);
    ASSERT_TRUE(onOutput) << error;
    EXPECT_EQ(onOutput->outputName, "usb.headset");
    // The other spelling, with the value as the next word; no entry option is present, so this is
    // the window's own --output.
    EXPECT_EQ(CommandLine::parse({"--output", "usb.headset"}).value("output"), "usb.headset");  // the window

    const auto metrics = parseMetricsOptions(CommandLine::parse({"--metrics", "--count=3"}), error);
    ASSERT_TRUE(metrics) << error;
    EXPECT_EQ(metrics->count, 3);

    const auto replay = parseReplayOptions(CommandLine::parse({"--replay=t.jsonl", "--out=m=1.wav"}), error);
    ASSERT_TRUE(replay) << error;
    EXPECT_EQ(replay->tracePath, "t.jsonl");
    EXPECT_EQ(replay->outPath, "m=1.wav");  // only the first '=' separates

    // The option takes the sound key, and the file is a positional word. The bare -- ends the
    // options, so a file name that starts with dashes is not mistaken for one.
    const CommandLine exportSound = CommandLine::parse({"--export-sound=kick", "--", "--odd.wav"});
    ASSERT_EQ(exportSound.entry, Entry::exportSound) << exportSound.error;
    EXPECT_EQ(exportSound.value("export-sound"), "kick");
    EXPECT_EQ(exportSound.positional, std::vector<std::string>{"--odd.wav"});  // after '--', a word
}

// The entry is settled from the whole line before the other options are judged: --duration may
// precede --headless, although it is refused without it. Help wins over --metrics, and --version
// is accepted even next to an unknown option.
TEST(CommandLine, ChoosesTheEntryWhereverItStands) {
    const struct {
        std::vector<std::string> args;
        Entry entry;
    } cases[] = {
        {{}, Entry::window},
        {{"--duration", "3", "--headless"}, Entry::headless},
        {{"--midi-out"}, Entry::window},
        {{"-h"}, Entry::help},
        {{"--metrics", "--help"}, Entry::help},
        {{"--version", "--whatever"}, Entry::version},
        {{"--list-outputs"}, Entry::listOutputs},
    };
    for (const auto& c : cases) {
        const CommandLine line = CommandLine::parse(c.args);
        EXPECT_EQ(line.entry, c.entry) << ::testing::PrintToString(c.args) << ": " << line.error;
    }
}

// The texts are compared whole, including the lists of what an entry takes, so a new option for
// --headless or --metrics changes the expected strings here. An option that the program knows but
// the window does not take, like --duration on its own, is reported as unknown. In --metrics
// --headless the first entry refuses the second.
TEST(CommandLine, RefusesWithOneLineSayingWhy) {
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--loud"}, "unknown option '--loud' (see corvatune --help)"},
        {{"-x"}, "unknown option '-x' (see corvatune --help)"},
        {{"song.wav"}, "unknown option 'song.wav' (see corvatune --help)"},
        {{"--duration", "3"}, "unknown option '--duration' (see corvatune --help)"},
        {{"--headless", "--json"},
         "--headless does not take '--json' (it takes --output NAME, --duration S, --record FILE, --capture TRACE.jsonl, "
         "--stress off|medium|max, --stress-from S, --stress-for S, --hits HITS.jsonl, --midi SONG.mid, --midi-out)"},
        {{"--metrics", "--output", "b"},
         "--metrics does not take '--output' (it takes --json, --count N, --interval S, --renderer gpu|software)"},
        {{"--list-outputs", "--output", "b"}, "--list-outputs does not take '--output' (it takes no options)"},
        {{"--metrics", "--headless"},
         "--metrics does not take '--headless' (it takes --json, --count N, --interval S, --renderer gpu|software)"},
        {{"--list-outputs", "--renderer", "gpu"}, "--list-outputs does not take '--renderer' (it takes no options)"},
        {{"--renderer"}, "--renderer needs a value"},
        {{"--metrics", "--json=1"}, "--json does not take a value"},
        {{"--headless", "--record="}, "--record needs a value"},
        {{"--export-sound", "kick"}, "--export-sound needs a sound key and a file (corvatune --export-sound KEY FILE.wav)"},
    };
    for (const auto& c : cases) {
        const CommandLine line = CommandLine::parse(c.args);
        EXPECT_EQ(line.entry, Entry::invalid) << ::testing::PrintToString(c.args);
        EXPECT_EQ(line.error, c.error);
    }
}

// The parser accepts whatever value follows --renderer; parseRendererOption does the checking, by
// exact spelling, so GPU is refused. An empty result thus has two meanings: no option was given if
// the error stays empty, a bad value if it is filled.
TEST(CommandLine, TheRendererIsGpuOrSoftwareForTheWindowAndMetrics) {
    const struct {
        std::vector<std::string> args;
        std::optional<Renderer> renderer;
        std::string error;
    } cases[] = {
        {{}, std::nullopt, ""},
        {{"--renderer", "gpu"}, Renderer::gpu, ""},
        {{"--metrics", "--renderer=software"}, Renderer::software, ""},
        {{"--renderer", "fast"}, std::nullopt, "--renderer needs gpu or software, not 'fast'"},
        {{"--metrics", "--renderer", "GPU"}, std::nullopt, "--renderer needs gpu or software, not 'GPU'"},
    };
    for (const auto& c : cases) {
        const CommandLine line = CommandLine::parse(c.args);
        ASSERT_NE(line.entry, Entry::invalid) << line.error;
        // Fresh for each case, because the error is compared even when the parse succeeds.
        std::string error;
        EXPECT_EQ(parseRendererOption(line, error), c.renderer) << ::testing::PrintToString(c.args);
        EXPECT_EQ(error, c.error);
    }
    const std::string headless = CommandLine::parse({"--headless", "--renderer", "gpu"}).error;
    EXPECT_TRUE(headless.starts_with("--headless does not take '--renderer'")) << headless;
}

TEST(CommandLine, TheHelpListsEveryOptionOfTheTable) {
    const std::string help = CommandLine::usage();
    for (const CommandLine::Option& option : CommandLine::options()) {
        std::string spelled = "--" + std::string(option.name);
        // A flag has an empty valueName and is looked up by its name alone; otherwise name and
        // value must stand side by side in the help, as in --count N.
        if (!option.valueName.empty()) spelled += " " + std::string(option.valueName);
        EXPECT_NE(help.find(spelled), std::string::npos) << spelled;
    }
    EXPECT_NE(help.find("--replay TRACE.jsonl [--out MIX.wav] [--hits HITS.jsonl] [--midi SONG.mid]"), std::string::npos) << help;
    for (std::size_t start = 0, end; start < help.size(); start = end + 1) {
        end = help.find('\n', start);
        // The newline is not counted, so a line may have exactly 100 characters.
        EXPECT_LE(end - start, 100u) << help.substr(start, end - start);
    }
}

}  // namespace
}  // namespace corvatune
