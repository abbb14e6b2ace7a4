/*
 * Checks that the clock's nanosecond and second readings lie on one timeline, and that converting
 * between the units round-trips and saturates instead of overflowing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "platform/HostClock.h"

using namespace corvatune;

TEST(HostClock, SecondsAndNanosecondsAreOneMonotonicClock) {
    const std::int64_t a = HostClock::nowNanos();
    const double s = HostClock::nowSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::int64_t b = HostClock::nowNanos();
    EXPECT_GE(b - a, 2'000'000);
    // The seconds reading was taken between a and b, so their converted values must bracket it;
    // readings with different epochs would fail here.
    EXPECT_GE(s, HostClock::toSeconds(a));
    EXPECT_LE(s, HostClock::toSeconds(b));
    EXPECT_EQ(HostClock::shared().now() >= s, true);
}

TEST(HostClock, ConversionsRoundTripAndSaturate) {
    EXPECT_EQ(HostClock::toNanos(1.5), 1'500'000'000);
    EXPECT_EQ(HostClock::toNanos(HostClock::toSeconds(123'456'789'012)), 123'456'789'012);
    EXPECT_EQ(HostClock::toNanos(std::numeric_limits<double>::infinity()), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(HostClock::toNanos(-std::numeric_limits<double>::infinity()), std::numeric_limits<std::int64_t>::min());
    // NaN compares false with everything, so range checks alone would not catch it; it must land
    // on the maximum.
    EXPECT_EQ(HostClock::toNanos(std::nan("")), std::numeric_limits<std::int64_t>::max());
}
