// The `--metrics` command's arguments and output.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "app/MetricsCommand.h"

namespace corvatune {
namespace {

using ::testing::HasSubstr;

// Puts the command's own flag first, as on a real command line, so the tests list just the options
// that follow it.
std::optional<MetricsOptions> parseMetrics(std::vector<std::string> arguments, std::string& error) {
    arguments.insert(arguments.begin(), "--metrics");
    return parseMetricsOptions(CommandLine::parse(arguments), error);
}

// An absent count stands for no limit, which is why it is an optional and not a 0.
TEST(MetricsCommandTest, DefaultsToTextEveryHalfSecondUntilInterrupted) {
    std::string error;
    const auto options = parseMetrics({}, error);
    ASSERT_TRUE(options.has_value());
    EXPECT_FALSE(options->json);
    EXPECT_FALSE(options->count.has_value());
    EXPECT_EQ(options->intervalSeconds, 0.5);
}

// Covers both ways to give a value, as the next argument and after an equals sign.
TEST(MetricsCommandTest, ParsesEveryOption) {
    std::string error;
    const auto options = parseMetrics({"--count", "4", "--json", "--interval=0.25"}, error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_TRUE(options->json);
    EXPECT_EQ(options->count, 4);
    EXPECT_EQ(options->intervalSeconds, 0.25);
}

TEST(MetricsCommandTest, RejectsBadArgumentsWithOneLine) {
    // Covers a missing value, zero, trailing letters, negative and non-finite numbers, an interval
    // that is too short, unknown options, a stray argument and a value given to a plain switch.
    const std::vector<std::vector<std::string>> bad = {
        {"--count"}, {"--count", "0"}, {"--count", "3x"}, {"--count", "-2"}, {"--interval", "0"},
        {"--interval", "nan"}, {"--interval", "0.01"}, {"--verbose"}, {"--count", "2", "extra"}, {"--json=yes"},
        {"--count="}, {"--headless"},
    };
    for (const auto& arguments : bad) {
        std::string error;
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_FALSE(parseMetrics(arguments, error).has_value());
        EXPECT_FALSE(error.empty());
        // The message carries no newline of its own, so a caller can print it as a single line.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

SystemMetrics sample() {
    SystemMetrics m;
    m.cpu = 0.52;
    m.externalCPU = 0.5;
    m.cores = {0.04, 1.0};
    m.ramUsed = 0.25;
    m.ramUsedGB = 4;
    m.ramTotalGB = 16;
    m.pressure = 2;
    m.memActivity = 0.125;
    return m;
}

// Compares the whole line, so key order counts too. Whole doubles keep their decimal, as in 4.0,
// while pressure is an integer and prints as 2.
TEST(MetricsCommandTest, JsonUsesTheFieldNamesOfTheMetrics) {
    EXPECT_EQ(formatMetricsJson(sample()),
              "{\"cpu\":0.52,\"externalCPU\":0.5,\"cores\":[0.04,1.0],\"ramUsed\":0.25,\"ramUsedGB\":4.0,"
              "\"ramTotalGB\":16.0,\"ramWiredGB\":0.0,\"ramCompressedGB\":0.0,\"swapUsedGB\":0.0,\"pressure\":2,"
              "\"memActivity\":0.125}\n");
}

// A figure the machine could not give is not a number: it must not pass for a measured 0.
TEST(MetricsCommandTest, JsonWritesAFigureThatIsNotANumberAsNull) {
    // Tries NaN and both infinities, in plain fields and inside the core list, where null must
    // keep its place so that later cores do not shift.
    SystemMetrics m = sample();
    m.cpu = std::numeric_limits<double>::quiet_NaN();
    m.cores[1] = std::numeric_limits<double>::infinity();
    m.swapUsedGB = -std::numeric_limits<double>::infinity();
    const std::string line = formatMetricsJson(m);
    EXPECT_THAT(line, HasSubstr("\"cpu\":null,"));
    EXPECT_THAT(line, HasSubstr("\"cores\":[0.04,null]"));
    EXPECT_THAT(line, HasSubstr("\"swapUsedGB\":null,"));
    EXPECT_EQ(line.back(), '\n');
    // One record is one line: the newline at the end is the single one in the output.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

// Percentages are padded to three places, so 4% and 100% line up in the core list and the memory
// share reads ( 25%).
TEST(MetricsCommandTest, TextShowsLoadsInPercentAndMemoryInGiB) {
    const std::string text = formatMetricsText(sample(), 1.5);
    EXPECT_THAT(text, HasSubstr("cpu  52%"));
    EXPECT_THAT(text, HasSubstr("cores   4% 100%"));
    EXPECT_THAT(text, HasSubstr("memory 4.00 of 16.00 GiB ( 25%)"));
    EXPECT_THAT(text, HasSubstr("pressure 2 warning"));
}

// The two melody cores are numbers 2 and 3 but take the outermost keys 0 and 7, so the text must
// pair each key with the CPU number and not with the position among melody cores.
TEST(MetricsCommandTest, RolesSayWhichCoresPlayKeysAndWhichDriveTheBass) {
    using Kind = CoreTopology::Kind;
    const CoreTopology topology{{Kind::efficiency, Kind::efficiency, Kind::performance, Kind::performance}};
    const std::string text = describeRoles(topology, CoreRoles(topology));
    EXPECT_THAT(text, HasSubstr("4 logical CPUs, 2 performance and 2 efficiency"));
    EXPECT_THAT(text, HasSubstr("cpu2\u2192key 0 cpu3\u2192key 7"));
    EXPECT_THAT(text, HasSubstr("follows the efficiency cores cpu0 cpu1"));
    // Cores of one kind leave the bass without cores of its own, so the description must name the
    // overall load instead.
    const CoreTopology uniform = CoreTopology::allPerformance(2);
    EXPECT_THAT(describeRoles(uniform, CoreRoles(uniform)), HasSubstr("follows the overall CPU load"));
}

}  // namespace
}  // namespace corvatune
