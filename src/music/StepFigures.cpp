/*
 * Shapes load and memory figures into 0…1 values and moves the tempo a fraction of the way to its
 * target on each call.
 */
#include "music/StepFigures.h"

#include <algorithm>
#include <cmath>

namespace corvatune {

double shapeLoad(double x, double sensitivity) {
    double v = std::clamp(x * sensitivity, 0.0, 1.0);
    if (std::isnan(v)) v = 0;
    return std::pow(v, 0.8);
}

double memoryDrive(const SystemMetrics& metrics) {
    double u = (metrics.ramUsed - 0.3) / (0.95 - 0.3);
    u = std::isnan(u) ? 0.0 : std::clamp(u, 0.0, 1.0);
    double m = 0.25 * metrics.memActivity + 0.7 * u * u * (3 - 2 * u);
    if (metrics.pressure >= 4) {
        m += 0.3;
    } else if (metrics.pressure == 2 || metrics.pressure == 3) {
        m += 0.15;
    }
    return std::isnan(m) ? 0.0 : std::clamp(m, 0.0, 1.0);
}

double nextTempo(double bpm, double energy, std::optional<double> manualBPM) {
    const double target = manualBPM ? *manualBPM : 80 * std::pow(energy, 0.85) + 68;
    const double rate = manualBPM ? 0.4 : 0.05;
    const double b = bpm + rate * (target - bpm);
    // Also false for a result that is not a number, so 78 replaces it instead of the bad value
    // carrying into the next tempo.
    return (b >= 30 && b <= 300) ? b : 78;
}

}  // namespace corvatune
