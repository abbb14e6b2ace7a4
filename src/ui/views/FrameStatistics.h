#pragma once

#include <cstdint>

namespace corvatune {

/// Counts the frames the player views draw, for the CPU-budget measurements: when asked to, the
/// program prints the running count once a second and on exit (it never logs otherwise), so a
/// measuring script can take the count over any window of time. Main thread only.
class FrameStatistics {
public:
    static void countFrame() { ++frames_; }
    static std::int64_t frames() { return frames_; }

    /// True when the environment asks for the frame count on exit (CORVATUNE_FRAME_STATS=1).
    static bool requested();
    /// Prints "frames N" to standard error.
    static void report();
    /// Reports once a second from now on (needs a running event loop).
    static void reportEverySecond();

private:
    static inline std::int64_t frames_ = 0;
};

}  // namespace corvatune
