#pragma once

namespace corvatune {

/// A spring described the way designers tune it: `response` is the period of the undamped
/// oscillation in seconds, `dampingFraction` is the damping ratio (1 = critically damped, below 1
/// overshoots). Plain value; any thread.
struct SpringSpec {
    double response = 0.38;
    double dampingFraction = 0.82;
};

/// The closed-form motion of a damped spring pulling a value from `from` (with an initial velocity)
/// towards `target`. Evaluated at any elapsed time without stepping, so a dropped frame never
/// changes the path. Plain value; any thread.
class SpringMotion {
public:
    SpringMotion(SpringSpec spec, double from, double target, double initialVelocity);

    double value(double elapsed) const;
    double velocity(double elapsed) const;
    /// True once both the distance to the target and the speed are below what anyone can see
    /// (relative to the distance travelled); from then on the value is the target.
    bool isSettled(double elapsed) const;
    double target() const { return target_; }

private:
    double displacement(double elapsed) const;

    double target_;
    double start_;       // initial displacement from the target
    double velocity0_;
    double omega_;       // natural angular frequency, 2π / response
    double zeta_;        // damping ratio
    double tolerance_;
};

}  // namespace corvatune
