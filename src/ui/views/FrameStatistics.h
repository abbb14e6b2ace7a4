#pragma once

#include <cstdint>

namespace corvatune {

/// Counts the frames the player views draw, for the CPU-budget measurements: the program prints
/// the count on exit when asked to (it never logs otherwise). Main thread only.
class FrameStatistics {
public:
    static void countFrame() { ++frames_; }
    static std::int64_t frames() { return frames_; }

    /// True when the environment asks for the frame count on exit (CORVATUNE_FRAME_STATS=1).
    static bool requested();
    /// Prints "frames N" to standard error.
    static void report();

private:
    static inline std::int64_t frames_ = 0;
};

}  // namespace corvatune
