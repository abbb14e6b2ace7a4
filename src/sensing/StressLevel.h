#pragma once

#include <array>
#include <optional>

namespace corvatune {

/// How much load the stress tester puts on the machine. Thread-safety: plain values, any thread.
enum class StressLevel : int { off = 0, medium = 1, max = 2 };

inline constexpr std::array<StressLevel, 3> kAllStressLevels = {StressLevel::off, StressLevel::medium,
                                                                StressLevel::max};

constexpr int rawValue(StressLevel level) { return static_cast<int>(level); }

constexpr std::optional<StressLevel> stressLevelFromRaw(int raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<StressLevel>(raw);
}

}  // namespace corvatune
