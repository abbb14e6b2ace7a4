#pragma once

#include <QPointF>
#include <cmath>

namespace corvatune::PainterFlattening {

/// How the software painter turns a cubic curve into the straight pieces it fills, repeated
/// exactly, so that shapes written straight into pixels put their corners where the painter puts
/// them. Pure; any thread.

/// The painter's tolerance: a piece may stray about a quarter of a device pixel from its chord.
/// It flattens before its transform, so the threshold in logical coordinates is this / scale.
inline constexpr double kFlatness = 0.25;
/// The painter halves a curve at most this many times.
inline constexpr int kMaxHalvings = 9;

struct Cubic {
    QPointF p1, p2, p3, p4;
};

/// The quadratic from `from` to `to` with control `c`, as the painter stores it.
inline Cubic cubicOfQuad(QPointF from, QPointF c, QPointF to) {
    return {from, (from + 2 * c) / 3, (to + 2 * c) / 3, to};
}

/// Within this of a decision's edge, the painter's choice of pieces hangs on a rounding of where
/// the curve lies.
inline constexpr double kUndecided = 1e-9;

/// Calls `sink` with the end of each piece, in order (not the curve's start), halving the way the
/// painter halves with the same arithmetic. Returns false when some choice of pieces was within
/// kUndecided of going the other way.
template <typename Sink>
bool flatten(const Cubic& curve, double threshold, Sink&& sink, int halvingsLeft = kMaxHalvings) {
    const double dx = curve.p4.x() - curve.p1.x();
    const double dy = curve.p4.y() - curve.p1.y();
    double length = std::abs(dx) + std::abs(dy);
    double deviation = 0;
    const bool nearLengthEdge = std::abs(length - 1) < kUndecided;
    if (length > 1) {
        deviation = std::abs(dx * (curve.p1.y() - curve.p2.y()) - dy * (curve.p1.x() - curve.p2.x())) +
                    std::abs(dx * (curve.p1.y() - curve.p3.y()) - dy * (curve.p1.x() - curve.p3.x()));
    } else {
        deviation = std::abs(curve.p1.x() - curve.p2.x()) + std::abs(curve.p1.y() - curve.p2.y()) +
                    std::abs(curve.p1.x() - curve.p3.x()) + std::abs(curve.p1.y() - curve.p3.y());
        length = 1;
    }
    const bool clear = !nearLengthEdge && std::abs(deviation - threshold * length) >= kUndecided;
    if (deviation < threshold * length || halvingsLeft == 0) {
        sink(curve.p4);
        return clear || halvingsLeft == 0;
    }
    const auto mid = [](QPointF a, QPointF b) { return (a + b) * 0.5; };
    const QPointF m12 = mid(curve.p1, curve.p2);
    const QPointF m23 = mid(curve.p2, curve.p3);
    const QPointF m34 = mid(curve.p3, curve.p4);
    const QPointF m123 = mid(m12, m23);
    const QPointF m234 = mid(m23, m34);
    const QPointF m = mid(m123, m234);
    const bool first = flatten({curve.p1, m12, m123, m}, threshold, sink, halvingsLeft - 1);
    const bool second = flatten({m, m234, m34, curve.p4}, threshold, sink, halvingsLeft - 1);
    return clear && first && second;
}

}  // namespace corvatune::PainterFlattening
