#include "ui/theme/PixelRoundedRect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "ui/theme/PainterFlattening.h"
#include "ui/theme/PixelBlend.h"

namespace corvatune::PixelShapes {
namespace {

constexpr int kSlices = 16;

// The shape's extent down one thin vertical slice of a pixel column: which share of the column's
// width the slice holds, and the top and bottom of the shape at the slice's middle.
struct Slice {
    double width = 0;
    double top = 0;
    double bottom = 0;
};
using ColumnSlices = std::array<Slice, kSlices>;

// The painter draws a rounded corner as one cubic curve (a quarter circle) and fills the straight
// pieces it flattens that into: a bar's small corners become two or three chords. The corner is
// drawn from the same pieces, or its pixels would be a tenth of a pixel darker than the painter's.
constexpr double kKappa = 0.5522847498;  // the control distance of a quarter circle's cubic

using PainterFlattening::Cubic;

// How far one corner pulls the edge in, in device pixels, as (depth into the corner's reach, inset)
// pairs from (0, 0) to (r, r), along the painter's chords.
class CornerProfile {
public:
    void add(QPointF depthAndInset) { points_.push_back(depthAndInset); }
    void sort() { std::sort(points_.begin(), points_.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); }); }

    double insetAt(double depth, double radius) const {
        if (depth <= 0) return 0;
        if (depth >= radius) return radius;
        const auto after = std::lower_bound(points_.begin(), points_.end(), depth,
                                            [](const QPointF& p, double d) { return p.x() < d; });
        if (after == points_.end()) return radius;
        if (after == points_.begin()) return after->y();
        const QPointF b = *after;
        const QPointF a = *(after - 1);
        return b.x() > a.x() ? a.y() + (b.y() - a.y()) * (depth - a.x()) / (b.x() - a.x()) : b.y();
    }

private:
    std::vector<QPointF> points_;
};

// The four corners of a rounded rectangle of logical corner radius r drawn at `scale`. The
// painter's outline runs clockwise from the top-left corner's left end, and its flattening
// depends on a curve's direction, so each corner is flattened the way the painter runs it.
class Corners {
public:
    Corners(double logicalRadius, double scale)
        : logicalRadius_(logicalRadius), scale_(scale), radius_(logicalRadius * scale) {
        const double r = logicalRadius;
        const double c = r - kKappa * r;
        // Each corner in a box [0, r]², with its curve's device points mapped to (depth, inset).
        flattenInto(topLeft_, {{0, r}, {0, c}, {c, 0}, {r, 0}}, [r](QPointF p) { return QPointF(r - p.x(), p.y()); });
        flattenInto(topRight_, {{0, 0}, {kKappa * r, 0}, {r, c}, {r, r}}, [](QPointF p) { return p; });
        flattenInto(bottomRight_, {{r, 0}, {r, kKappa * r}, {kKappa * r, r}, {0, r}},
                    [r](QPointF p) { return QPointF(p.x(), r - p.y()); });
        flattenInto(bottomLeft_, {{r, r}, {c, r}, {0, kKappa * r}, {0, 0}},
                    [r](QPointF p) { return QPointF(r - p.x(), r - p.y()); });
    }
    bool isFor(double logicalRadius, double scale) const { return logicalRadius_ == logicalRadius && scale_ == scale; }
    double radius() const { return radius_; }
    /// Whether the painter's chords are known: false when they hang on a rounding.
    bool decided() const { return decided_; }
    const CornerProfile& topLeft() const { return topLeft_; }
    const CornerProfile& topRight() const { return topRight_; }
    const CornerProfile& bottomRight() const { return bottomRight_; }
    const CornerProfile& bottomLeft() const { return bottomLeft_; }

private:
    template <typename ToProfile>
    void flattenInto(CornerProfile& profile, const Cubic& curve, ToProfile toProfile) {
        auto sink = [&](QPointF p) { profile.add(toProfile(p) * scale_); };
        sink(curve.p1);
        decided_ = PainterFlattening::flatten(curve, PainterFlattening::kFlatness / scale_, sink) && decided_;
        profile.sort();
    }

    double logicalRadius_;
    double scale_;
    double radius_;
    bool decided_ = true;
    CornerProfile topLeft_, topRight_, bottomRight_, bottomLeft_;
};

// A row of bars shares one or two radii: the last few are kept per thread.
const Corners& cornersFor(double logicalRadius, double scale) {
    thread_local std::array<std::optional<Corners>, 4> kept;
    thread_local std::size_t next = 0;
    for (const auto& corners : kept) {
        if (corners && corners->isFor(logicalRadius, scale)) return *corners;
    }
    auto& slot = kept[next];
    next = (next + 1) % kept.size();
    slot.emplace(logicalRadius, scale);
    return *slot;
}

ColumnSlices slicesOf(const QRectF& shape, const Corners& corners, int column) {
    const double r = corners.radius();
    ColumnSlices slices{};
    for (int k = 0; k < kSlices; ++k) {
        const double from = std::max(column + static_cast<double>(k) / kSlices, shape.left());
        const double to = std::min(column + static_cast<double>(k + 1) / kSlices, shape.right());
        if (to <= from) continue;
        const double middle = (from + to) / 2;
        const double leftDepth = shape.left() + r - middle;
        const double rightDepth = middle - (shape.right() - r);
        double top = 0;
        double bottom = 0;
        if (leftDepth > 0) {
            top = corners.topLeft().insetAt(leftDepth, r);
            bottom = corners.bottomLeft().insetAt(leftDepth, r);
        } else if (rightDepth > 0) {
            top = corners.topRight().insetAt(rightDepth, r);
            bottom = corners.bottomRight().insetAt(rightDepth, r);
        }
        slices[static_cast<std::size_t>(k)] = {to - from, shape.top() + top, shape.bottom() - bottom};
    }
    return slices;
}

double coverage(const ColumnSlices& slices, int y) {
    double share = 0;
    for (const Slice& slice : slices) {
        const double overlap = std::min(slice.bottom, y + 1.0) - std::max(slice.top, static_cast<double>(y));
        if (overlap > 0) share += slice.width * overlap;
    }
    return share;
}

}  // namespace

bool fillRoundedRect(const PixelTarget& target, const QRectF& rect, double radius, const QColor& color) {
    const QRectF shape(target.toDevice(rect.topLeft()), rect.size() * target.scale);
    // Far outside any image (or not a number): left to the painter, which copes with anything.
    constexpr double kReach = 1e6;
    const auto reasonable = [](double v) { return std::abs(v) < kReach; };
    if (!reasonable(shape.left()) || !reasonable(shape.right()) || !reasonable(shape.top()) ||
        !reasonable(shape.bottom())) {
        return false;
    }
    if (!(shape.width() > 0) || !(shape.height() > 0)) return true;
    const double logicalRadius = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    const Corners& corners = cornersFor(logicalRadius, target.scale);
    if (!corners.decided()) return false;
    const double r = corners.radius();
    const std::uint32_t source = qPremultiply(color.rgba());
    if (source == 0) return true;

    const int x0 = std::max(static_cast<int>(std::floor(shape.left())), target.clip.left());
    const int x1 = std::min(static_cast<int>(std::ceil(shape.right())), target.clip.right() + 1);
    const int y0 = std::max(static_cast<int>(std::floor(shape.top())), target.clip.top());
    const int y1 = std::min(static_cast<int>(std::ceil(shape.bottom())), target.clip.bottom() + 1);
    // Rows clear of both corners' reach are covered by each column's width share alone.
    const double innerTop = shape.top() + r;
    const double innerBottom = shape.bottom() - r;
    for (int x = x0; x < x1; ++x) {
        const ColumnSlices slices = slicesOf(shape, corners, x);
        double width = 0;
        for (const Slice& slice : slices) width += slice.width;
        const std::uint32_t fullRow = PixelBlend::coverageByte(width);
        for (int y = y0; y < y1; ++y) {
            const bool plainRow = y >= innerTop && y + 1 <= innerBottom;
            const std::uint32_t covered = plainRow ? fullRow : PixelBlend::coverageByte(coverage(slices, y));
            if (covered == 0) continue;
            auto* pixel = reinterpret_cast<std::uint32_t*>(target.bits + static_cast<qsizetype>(y) * target.bytesPerLine) + x;
            PixelBlend::sourceOver(*pixel, source, covered);
        }
    }
    return true;
}

}  // namespace corvatune::PixelShapes
