#include "ui/theme/EaseCurve.h"

#include <algorithm>
#include <cmath>

namespace corvatune {
namespace {

// One coordinate of the Bézier through 0, c1, c2, 1 at parameter s.
double bezier(double c1, double c2, double s) {
    const double inv = 1.0 - s;
    return 3.0 * inv * inv * s * c1 + 3.0 * inv * s * s * c2 + s * s * s;
}

double bezierSlope(double c1, double c2, double s) {
    const double inv = 1.0 - s;
    return 3.0 * inv * inv * c1 + 6.0 * inv * s * (c2 - c1) + 3.0 * s * s * (1.0 - c2);
}

}  // namespace

double EaseCurve::progress(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    if (t == 0.0 || t == 1.0) return t;
    // Find the curve parameter whose x is t: Newton first, bisection when the slope is flat.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(x1, x2, s) - t;
        if (std::abs(error) < 1e-7) return bezier(y1, y2, s);
        const double slope = bezierSlope(x1, x2, s);
        if (std::abs(slope) < 1e-6) break;
        s = std::clamp(s - error / slope, 0.0, 1.0);
    }
    double low = 0.0;
    double high = 1.0;
    s = t;
    for (int i = 0; i < 40; ++i) {
        const double x = bezier(x1, x2, s);
        if (std::abs(x - t) < 1e-7) break;
        (x < t ? low : high) = s;
        s = 0.5 * (low + high);
    }
    return bezier(y1, y2, s);
}

}  // namespace corvatune
