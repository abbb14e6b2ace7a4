/*
 * Reads CLOCK_MONOTONIC as integer nanoseconds, derives seconds from them, and converts seconds
 * back with saturation.
 */
#include "platform/HostClock.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace corvatune {

const HostClock& HostClock::shared() {
    static const HostClock clock;
    return clock;
}

std::int64_t HostClock::nowNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double HostClock::nowSeconds() { return toSeconds(nowNanos()); }

std::int64_t HostClock::toNanos(double seconds) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // NaN and positive infinity both end at the int64 maximum, the value JobSchedule uses as a
    // deadline that never comes.
    if (std::isnan(seconds)) return kMax;
    const double nanos = std::round(seconds * 1e9);
    // An int64 ends near 9.223e18, and casting a double beyond its range is undefined, so such
    // values are caught first.
    if (nanos >= 9.2e18) return kMax;
    if (nanos <= -9.2e18) return kMin;
    return static_cast<std::int64_t>(nanos);
}

}  // namespace corvatune
