#pragma once

#include <cstdint>

#include "platform/Clock.h"

namespace corvatune {

/// The program's one real clock: CLOCK_MONOTONIC. Seconds as a double for the music and the views,
/// integer nanoseconds of the same clock for stamps handed to the audio engine.
/// Thread-safety: everything here may be called from any thread, including the audio thread
/// (a vDSO read, no system call on Linux).
class HostClock final : public Clock {
public:
    double now() const override { return nowSeconds(); }

    static const HostClock& shared();
    static double nowSeconds();
    static std::int64_t nowNanos();

    static constexpr double toSeconds(std::int64_t nanos) { return static_cast<double>(nanos) * 1e-9; }
    /// Rounds to the nearest nanosecond; infinities and NaN saturate to the int64 range ends.
    static std::int64_t toNanos(double seconds);
};

}  // namespace corvatune
