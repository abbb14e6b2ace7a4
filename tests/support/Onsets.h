#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace corvatune::testing {

/// Frames where a hit begins in a recording: the first sample above `threshold` after at least
/// 0.1 s (at 44.1 kHz) below it.
inline std::vector<std::int64_t> onsets(const std::vector<float>& samples, float threshold = 0.05f) {
    constexpr std::int64_t kQuietFrames = 4410;
    std::vector<std::int64_t> found;
    std::int64_t quietSince = -kQuietFrames - 1;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) <= threshold) continue;
        const auto frame = static_cast<std::int64_t>(i);
        if (frame - quietSince > kQuietFrames) found.push_back(frame);
        quietSince = frame;
    }
    return found;
}

/// The frames as text (" 1200 9680 …"), for a failure's message.
inline std::string listed(const std::vector<std::int64_t>& frames) {
    std::string text;
    for (std::int64_t frame : frames) text += " " + std::to_string(frame);
    return text;
}

}  // namespace corvatune::testing
