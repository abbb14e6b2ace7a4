#pragma once

#include <cstddef>
#include <vector>

namespace corvatune::testing {

/// The straight line that fits points best (least squares): for timing measured against an even
/// clock, where what matters is each point's distance from the line.
struct LineFit {
    double meanX = 0;
    double meanY = 0;
    double slope = 0;

    double at(double x) const { return meanY + (x - meanX) * slope; }

    /// Fits `ys` against `xs` (the same length, at least two distinct x).
    static LineFit through(const std::vector<double>& xs, const std::vector<double>& ys) {
        LineFit line;
        const double n = static_cast<double>(xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            line.meanX += xs[i] / n;
            line.meanY += ys[i] / n;
        }
        double covariance = 0, variance = 0;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            covariance += (xs[i] - line.meanX) * (ys[i] - line.meanY);
            variance += (xs[i] - line.meanX) * (xs[i] - line.meanX);
        }
        line.slope = covariance / variance;
        return line;
    }
};

}  // namespace corvatune::testing
