// The hand-written parsers of the kernel's text files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ProcParsers.h"

namespace corvatune {
namespace {

using ::testing::ElementsAre;

// Busy is user, nice, system, irq, softirq and steal, here 63; idle is idle plus iowait, 100 +
// 200. The kernel already counts guest time in user and nice, so adding it would count it twice.
// The total line without a number gives no entry.
TEST(ProcParsersTest, CpuTicksAddTheBusyAndIdleColumnsAndLeaveGuestTimeOut) {
    std::vector<SystemQueries::CpuTicks> ticks;
    // user nice system idle iowait irq softirq steal guest guest_nice
    ASSERT_TRUE(proc::parseCpuTicks("cpu  9 9 9 9 9 9 9 9 9 9\ncpu0 1 2 4 100 200 8 16 32 64 128\n", ticks));
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0].busy, 1u + 2 + 4 + 8 + 16 + 32);
    EXPECT_EQ(ticks[0].idle, 300u);
    EXPECT_TRUE(ticks[0].online);
}

// The size is the highest CPU number plus one. CPUs 1 and 2 have no line, so they keep their
// places but are marked offline, and cpu3 is still found at index 3.
TEST(ProcParsersTest, CpuTicksAreIndexedByCpuNumberNotLinePosition) {
    std::vector<SystemQueries::CpuTicks> ticks(8);  // a larger earlier reading shrinks to fit
    ASSERT_TRUE(proc::parseCpuTicks("cpu 0 0 0 0\ncpu3 7 0 0 1\ncpu0 5 0 0 1\nintr 1 2\n", ticks));
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_EQ(ticks[0].busy, 5u);
    EXPECT_FALSE(ticks[1].online);
    EXPECT_FALSE(ticks[2].online);
    EXPECT_EQ(ticks[3].busy, 7u);
}

// Columns that are not there count as 0, so busy is 1 + 2 + 3.
TEST(ProcParsersTest, CpuTicksOfAnOldKernelWithFourColumns) {
    std::vector<SystemQueries::CpuTicks> ticks;
    ASSERT_TRUE(proc::parseCpuTicks("cpu0 1 2 3 4\n", ticks));
    EXPECT_EQ(ticks[0].busy, 6u);
    EXPECT_EQ(ticks[0].idle, 4u);
}

// The total line alone is not enough, nor are three columns. A huge CPU number is refused, since
// the list is sized by it.
TEST(ProcParsersTest, CpuTicksRejectTextWithoutCpuLines) {
    std::vector<SystemQueries::CpuTicks> ticks;
    for (const char* text : {"", "cpu 1 2 3 4\n", "cpu0 1 2\n", "cpu99999999 1 2 3 4\n", "garbage"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(proc::parseCpuTicks(text, ticks));
    }
}

// The file's kB are units of 1024 bytes, and blanks after the colon are optional. A missing line
// leaves its value empty, not 0.
TEST(ProcParsersTest, MeminfoValuesInBytes) {
    const proc::Meminfo info = proc::parseMeminfo("MemTotal:  2 kB\nMemAvailable:1 kB\nZswapped: 9 kB\nZswap: 3 kB\n");
    EXPECT_EQ(info.total, 2048u);
    EXPECT_EQ(info.available, 1024u);
    EXPECT_EQ(info.zswap, 3072u);  // not confused with Zswapped
    EXPECT_FALSE(info.swapTotal.has_value());
}

// The line pgfault_x begins with the wanted name and comes first, so a prefix match would return
// 1.
TEST(ProcParsersTest, VmstatCounterMatchesTheWholeName) {
    EXPECT_EQ(proc::parseVmstatCounter("pgfault_x 1\npgfault 42\n", "pgfault"), 42u);
    EXPECT_FALSE(proc::parseVmstatCounter("pgmajfault 1\n", "pgfault").has_value());
}

TEST(ProcParsersTest, PressureLevels) {
    struct Case {
        const char* text;
        std::optional<int> level;
    };
    const Case cases[] = {
        {"some avg10=0.00 avg60=0 avg300=0 total=0\nfull avg10=0.00 avg60=0 avg300=0 total=0\n", 1},
        {"some avg10=5.00 avg60=0 avg300=0 total=0\nfull avg10=4.99 avg60=0 avg300=0 total=0\n", 2},
        {"some avg10=60.00 avg60=0 avg300=0 total=0\nfull avg10=5.00 avg60=0 avg300=0 total=0\n", 4},
        {"some avg10=7.50 avg60=0 avg300=0 total=0\n", 2},  // kernels without the full line
        {"", std::nullopt},
        {"some avg10=x\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(proc::parsePressureLevel(c.text), c.level);
    }
}

TEST(ProcParsersTest, CpuLists) {
    EXPECT_THAT(*proc::parseCpuList("0-3,8,10-11\n"), ElementsAre(0, 1, 2, 3, 8, 10, 11));
    EXPECT_THAT(*proc::parseCpuList("5"), ElementsAre(5));
    // A blank list is valid and names no CPUs, unlike the malformed ones below, which give no
    // value.
    EXPECT_TRUE(proc::parseCpuList("\n")->empty());
    for (const char* bad : {"3-1", "a", "0-", "1,,2", "0-99999"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(proc::parseCpuList(bad).has_value());
    }
}

// With fewer than three figures there is no value, rather than a 0 that would look measured.
TEST(ProcParsersTest, ZramMemoryUsedIsTheThirdFigure) {
    EXPECT_EQ(proc::parseZramMemoryUsed("  100  50  64 0 64 1 0 0 0\n"), 64u);
    EXPECT_FALSE(proc::parseZramMemoryUsed("100 50\n").has_value());
}

}  // namespace
}  // namespace corvatune
