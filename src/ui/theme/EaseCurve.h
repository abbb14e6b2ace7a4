#pragma once

namespace corvatune {

/// A timing curve given as a cubic Bézier from (0, 0) to (1, 1) through two control points, the
/// usual way of describing ease-in/ease-out. Plain value; any thread.
struct EaseCurve {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 1.0;
    double y2 = 1.0;

    static constexpr EaseCurve linear() { return {0.0, 0.0, 1.0, 1.0}; }
    static constexpr EaseCurve easeIn() { return {0.42, 0.0, 1.0, 1.0}; }
    static constexpr EaseCurve easeOut() { return {0.0, 0.0, 0.58, 1.0}; }
    static constexpr EaseCurve easeInOut() { return {0.42, 0.0, 0.58, 1.0}; }

    /// Progress (0…1, may overshoot for control points outside the unit square) at time fraction
    /// `t`, clamped to 0…1.
    double progress(double t) const;
};

}  // namespace corvatune
