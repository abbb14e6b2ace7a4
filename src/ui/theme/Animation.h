#pragma once

#include <QEasingCurve>
#include <QPointF>

#include "ui/theme/Spring.h"

namespace corvatune {

/// How an animated value travels to a new target: either a spring or a timed cubic Bézier ease
/// from (0, 0) to (1, 1) through two control points (the usual ease-in/ease-out description).
/// Plain value; any thread. `easing()` builds the Qt curve that evaluates it: main thread.
struct Animation {
    enum class Kind { spring, timed };

    Kind kind = Kind::spring;
    SpringSpec springSpec;
    QPointF control1;
    QPointF control2{1.0, 1.0};
    double duration = 0.0;  // seconds, timed animations only

    static constexpr Animation spring(double response, double dampingFraction) {
        return {Kind::spring, {response, dampingFraction}, {}, {1.0, 1.0}, 0.0};
    }
    static constexpr Animation timed(QPointF control1, QPointF control2, double duration) {
        return {Kind::timed, {}, control1, control2, duration};
    }
    static constexpr Animation linear(double duration) { return timed({0.0, 0.0}, {1.0, 1.0}, duration); }
    static constexpr Animation easeIn(double duration) { return timed({0.42, 0.0}, {1.0, 1.0}, duration); }
    static constexpr Animation easeOut(double duration) { return timed({0.0, 0.0}, {0.58, 1.0}, duration); }
    static constexpr Animation easeInOut(double duration) { return timed({0.42, 0.0}, {0.58, 1.0}, duration); }

    /// The timed curve as Qt evaluates it: progress 0…1 over a time fraction 0…1.
    QEasingCurve easing() const {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(control1, control2, QPointF(1.0, 1.0));
        return curve;
    }
};

}  // namespace corvatune
