#pragma once

#include <optional>

namespace corvatune {

/// Decides when the machine is idle: the load that is not the program's own has stayed below 5 %
/// for 3 s with no melody core above 60 %. It stops being idle once that load exceeds 8 % or a
/// melody core exceeds 60 %; in between, an idle machine stays idle (hysteresis against flicker).
/// Thread-safety: a plain value, used on its owner's queue only.
struct IdleDetector {
    static constexpr double kCalmLoad = 0.05;
    static constexpr double kBusyLoad = 0.08;
    static constexpr double kBusyCore = 0.6;
    static constexpr double kCalmSeconds = 3;

    bool isIdle = false;
    std::optional<double> calmSince;  ///< host-clock seconds at which the current calm began

    /// `load`: the external CPU load; `busiestCore`: the largest melody-core load; `now`: host
    /// seconds. Returns `isIdle`.
    bool update(double load, double busiestCore, double now);
};

}  // namespace corvatune
