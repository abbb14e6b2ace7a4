#pragma once

#include "ui/theme/EaseCurve.h"
#include "ui/theme/Spring.h"

namespace corvatune {

/// How an animated value travels to a new target: either a spring or a timed ease curve.
/// Plain value; any thread.
struct Animation {
    enum class Kind { spring, timed };

    Kind kind = Kind::spring;
    SpringSpec springSpec;
    EaseCurve curve;
    double duration = 0.0;  // seconds, timed animations only

    static constexpr Animation spring(double response, double dampingFraction) {
        return {Kind::spring, {response, dampingFraction}, {}, 0.0};
    }
    static constexpr Animation timed(EaseCurve curve, double duration) {
        return {Kind::timed, {}, curve, duration};
    }
    static constexpr Animation easeOut(double duration) { return timed(EaseCurve::easeOut(), duration); }
};

}  // namespace corvatune
