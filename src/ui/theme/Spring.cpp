#include "ui/theme/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvatune {
namespace {

constexpr double kMinimumResponse = 1e-3;
// A change of a thousandth of the distance travelled (or of a unit for tiny moves) is invisible.
constexpr double kRelativeTolerance = 1e-3;

}  // namespace

SpringMotion::SpringMotion(SpringSpec spec, double from, double target, double initialVelocity)
    : target_(target),
      start_(from - target),
      velocity0_(initialVelocity),
      omega_(2.0 * std::numbers::pi / std::max(spec.response, kMinimumResponse)),
      zeta_(std::max(spec.dampingFraction, 0.0)),
      tolerance_(kRelativeTolerance * std::max({std::abs(from - target), std::abs(initialVelocity) / omega_, 1e-3})) {}

double SpringMotion::displacement(double t) const {
    const double x0 = start_;
    const double v0 = velocity0_;
    if (zeta_ < 1.0) {
        const double wd = omega_ * std::sqrt(1.0 - zeta_ * zeta_);
        const double b = (v0 + zeta_ * omega_ * x0) / wd;
        return std::exp(-zeta_ * omega_ * t) * (x0 * std::cos(wd * t) + b * std::sin(wd * t));
    }
    if (zeta_ == 1.0) {
        return (x0 + (v0 + omega_ * x0) * t) * std::exp(-omega_ * t);
    }
    // Overdamped: the sum of two decaying exponentials.
    const double root = omega_ * std::sqrt(zeta_ * zeta_ - 1.0);
    const double r1 = -zeta_ * omega_ + root;
    const double r2 = -zeta_ * omega_ - root;
    const double c2 = (v0 - r1 * x0) / (r2 - r1);
    const double c1 = x0 - c2;
    return c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

double SpringMotion::value(double elapsed) const {
    if (elapsed <= 0.0) return target_ + start_;
    if (isSettled(elapsed)) return target_;
    return target_ + displacement(elapsed);
}

double SpringMotion::velocity(double elapsed) const {
    if (elapsed <= 0.0) return velocity0_;
    if (isSettled(elapsed)) return 0.0;
    // Central difference of the closed form: exact enough to hand the motion over on a retarget.
    const double h = 1e-5;
    return (displacement(elapsed + h) - displacement(std::max(elapsed - h, 0.0))) / (elapsed + h - std::max(elapsed - h, 0.0));
}

bool SpringMotion::isSettled(double elapsed) const {
    if (start_ == 0.0 && velocity0_ == 0.0) return true;
    if (elapsed <= 0.0) return false;
    const double h = 1e-5;
    const double d = displacement(elapsed);
    const double speed = std::abs(displacement(elapsed + h) - d) / h;
    // The spring's energy only decreases, so once it is below the tolerance it stays there.
    const double scaledSpeed = speed / omega_;
    return d * d + scaledSpeed * scaledSpeed < tolerance_ * tolerance_;
}

}  // namespace corvatune
