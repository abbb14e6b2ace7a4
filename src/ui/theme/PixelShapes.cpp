#include "ui/theme/PixelShapes.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "ui/theme/PainterFlattening.h"
#include "ui/theme/PixelBlend.h"

namespace corvatune::PixelShapes {
namespace {

using PixelBlend::coverageByte;
using PixelBlend::plus;

std::uint32_t* row(const PixelTarget& target, int y) {
    return reinterpret_cast<std::uint32_t*>(target.bits + static_cast<qsizetype>(y) * target.bytesPerLine);
}

// --- Outlines as the painter flattens them ---------------------------------------------------

using PainterFlattening::Cubic;
using PainterFlattening::cubicOfQuad;
using PainterFlattening::kFlatness;

// A left-to-right outline edge in device pixels: a fixed buffer, as a frame draws many. Vertices
// sit on the painter's 1/64-pixel grid, where its rasteriser puts them.
class Polyline {
public:
    static constexpr std::size_t kCapacity = 2048;

    Polyline(const PixelTarget& target, double threshold) : target_(target), threshold_(threshold) {}

    void moveTo(QPointF p) {
        count_ = 0;
        last_ = p;
        push(p);
    }
    void lineTo(QPointF p) {
        last_ = p;
        push(p);
    }
    // Splits `curve` until each piece lies flat within the painter's tolerance, and appends the
    // pieces' ends (the painter's own subdivision, so the corners fall where its corners fall).
    void curveTo(const Cubic& curve) {
        PainterFlattening::flatten(curve, threshold_, [this](QPointF p) { lineTo(p); });
    }
    QPointF last() const { return last_; }

    void reverse() { std::reverse(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(count_)); }
    std::size_t size() const { return count_; }
    QPointF operator[](std::size_t i) const { return {points_[i].x, points_[i].y}; }
    // Whether the edge can be drawn here: every vertex a number in reach, none dropped for want
    // of room, and x never decreasing along it.
    bool drawableLeftToRight() const {
        if (!inReach_ || count_ < 2 || count_ == kCapacity) return false;
        for (std::size_t i = 1; i < count_; ++i) {
            if (points_[i].x < points_[i - 1].x) return false;
        }
        return true;
    }

private:
    void push(QPointF logical) {
        if (count_ == kCapacity) return;
        const QPointF d = target_.toDevice(logical);
        // Far-off or broken coordinates (not-a-number fails both tests) are left to the painter.
        if (!(std::abs(d.x()) < kReach) || !(std::abs(d.y()) < kReach)) inReach_ = false;
        points_[count_++] = {std::round(d.x() * 64) / 64, std::round(d.y() * 64) / 64};
    }

    // Plain values, left unset until used: clearing the buffer would cost more than the shape.
    struct Point {
        double x;
        double y;
    };

    static constexpr double kReach = 1 << 20;

    const PixelTarget& target_;
    double threshold_;
    std::array<Point, kCapacity> points_;
    std::size_t count_ = 0;
    bool inReach_ = true;
    QPointF last_;
};

// --- Coverage of a pixel by the region between two edges ----------------------------------------

// Integral of clamp(v, 0, 1) from 0 to v.
double rampIntegral(double v) {
    if (v <= 0) return 0;
    if (v < 1) return 0.5 * v * v;
    return v - 0.5;
}

// The share of the pixel row from `rowTop` to rowTop + 1 that lies below (larger y than) a
// straight piece of edge going from `ya` to `yb`, averaged over the piece's width.
double shareBelowPiece(double rowTop, double ya, double yb) {
    const double g0 = rowTop + 1 - ya;
    const double g1 = rowTop + 1 - yb;
    const double dg = g1 - g0;
    if (std::abs(dg) < 1e-6) return std::clamp(0.5 * (g0 + g1), 0.0, 1.0);
    return (rampIntegral(g1) - rampIntegral(g0)) / dg;
}

// The pieces of one edge over one column of pixels.
class ColumnEdge {
public:
    static constexpr std::size_t kCapacity = 64;

    // Takes the pieces of `edge` between x `from` and `to`; `cursor` remembers where the previous
    // column's pieces began, as columns go left to right.
    void take(const Polyline& edge, std::size_t& cursor, double from, double to) {
        count_ = 0;
        width_ = to - from;
        while (cursor + 2 < edge.size() && edge[cursor + 1].x() <= from) ++cursor;
        double lo = std::numeric_limits<double>::max();
        double hi = std::numeric_limits<double>::lowest();
        for (std::size_t i = cursor; i + 1 < edge.size() && edge[i].x() < to; ++i) {
            const QPointF a = edge[i];
            const QPointF b = edge[i + 1];
            const double left = std::max(a.x(), from);
            const double right = std::min(b.x(), to);
            if (!(right > left)) continue;
            const double slope = (b.y() - a.y()) / (b.x() - a.x());
            Piece piece{right - left, a.y() + slope * (left - a.x()), a.y() + slope * (right - a.x())};
            lo = std::min({lo, piece.ya, piece.yb});
            hi = std::max({hi, piece.ya, piece.yb});
            if (count_ == kCapacity) {
                // More pieces than a column ever meets in practice: the rest joins the last one.
                Piece& last = pieces_[kCapacity - 1];
                last.width += piece.width;
                last.yb = piece.yb;
            } else {
                pieces_[count_++] = piece;
            }
        }
        firstPartialRow_ = count_ > 0 ? static_cast<int>(std::floor(lo)) : std::numeric_limits<int>::max();
        lastPartialRow_ = count_ > 0 ? static_cast<int>(std::floor(hi)) : std::numeric_limits<int>::min();
    }

    int firstPartialRow() const { return firstPartialRow_; }
    int lastPartialRow() const { return lastPartialRow_; }

    // Area of the pixel in row `r` below the edge (the column's width when wholly below).
    double below(int r) const {
        if (r < firstPartialRow_) return 0;
        if (r > lastPartialRow_) return width_;
        double sum = 0;
        for (std::size_t k = 0; k < count_; ++k) sum += pieces_[k].width * shareBelowPiece(r, pieces_[k].ya, pieces_[k].yb);
        return sum;
    }

private:
    struct Piece {
        double width;
        double ya;
        double yb;
    };
    std::array<Piece, kCapacity> pieces_;
    std::size_t count_ = 0;
    double width_ = 0;
    int firstPartialRow_ = 0;
    int lastPartialRow_ = 0;
};

// Calls `shade(pixel, x, y, coverage)` for each pixel in the clip that the region between
// `upper` and `lower` (left-to-right edges over the same x) covers, column by column.
template <typename Shade>
void fillBetween(const PixelTarget& target, const Polyline& upper, const Polyline& lower, Shade shade) {
    if (upper.size() < 2 || lower.size() < 2) return;
    const double left = std::max(upper[0].x(), lower[0].x());
    const double right = std::min(upper[upper.size() - 1].x(), lower[lower.size() - 1].x());
    const QRect& clip = target.clip;
    const int firstColumn = std::max(clip.left(), static_cast<int>(std::floor(left)));
    const int lastColumn = std::min(clip.right(), static_cast<int>(std::ceil(right)) - 1);
    ColumnEdge top;
    ColumnEdge bottom;
    std::size_t topCursor = 0;
    std::size_t bottomCursor = 0;
    for (int x = firstColumn; x <= lastColumn; ++x) {
        const double from = std::max<double>(x, left);
        const double to = std::min<double>(x + 1, right);
        if (!(to > from)) continue;
        top.take(upper, topCursor, from, to);
        bottom.take(lower, bottomCursor, from, to);
        const int firstRow = std::max(clip.top(), std::min(top.firstPartialRow(), bottom.firstPartialRow()));
        const int lastRow = std::min(clip.bottom(), std::max(top.lastPartialRow(), bottom.lastPartialRow()));
        // Between the edges' partial rows every pixel is covered across the column's width.
        const int innerFirst = std::max(firstRow, top.lastPartialRow() + 1);
        const int innerLast = std::min(lastRow, bottom.firstPartialRow() - 1);
        const std::uint32_t inner = coverageByte(to - from);
        for (int y = firstRow; y <= lastRow; ++y) {
            if (y == innerFirst && innerFirst <= innerLast) {
                for (; y <= innerLast; ++y) shade(row(target, y)[x], x, y, inner);
                if (y > lastRow) break;
            }
            const std::uint32_t coverage = coverageByte(std::abs(top.below(y) - bottom.below(y)));
            if (coverage != 0) shade(row(target, y)[x], x, y, coverage);
        }
    }
}

}  // namespace

std::optional<PixelTarget> PixelTarget::of(QPainter& painter) {
    QPaintDevice* device = painter.device();
    if (!painter.isActive() || device == nullptr || device->devType() != QInternal::Image) return std::nullopt;
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    // A shared image would be detached by writing to it, leaving the painter on the old copy.
    if (image->format() != QImage::Format_ARGB32_Premultiplied || !image->isDetached()) return std::nullopt;
    if (painter.opacity() < 1.0) return std::nullopt;
    const QTransform m = painter.deviceTransform();
    if (m.type() > QTransform::TxScale || !(m.m11() > 0) || m.m11() != m.m22()) return std::nullopt;

    QRect clip = image->rect();
    if (painter.hasClipping()) {
        // A clip that is not one rectangle on whole pixels (a rounded card, say) masks its edge
        // pixels partly: left to the painter.
        if (painter.clipRegion().rectCount() != 1) return std::nullopt;
        const QRectF bounds = m.mapRect(painter.clipBoundingRect());
        const QRectF aligned(QPointF(std::round(bounds.left()), std::round(bounds.top())),
                             QPointF(std::round(bounds.right()), std::round(bounds.bottom())));
        constexpr double kTolerance = 1e-6;
        if (std::abs(bounds.left() - aligned.left()) > kTolerance || std::abs(bounds.top() - aligned.top()) > kTolerance ||
            std::abs(bounds.right() - aligned.right()) > kTolerance ||
            std::abs(bounds.bottom() - aligned.bottom()) > kTolerance) {
            return std::nullopt;
        }
        clip &= aligned.toRect();
    }
    PixelTarget target;
    target.bits = image->bits();
    target.bytesPerLine = image->bytesPerLine();
    target.clip = clip;
    target.scale = m.m11();
    target.offset = {m.dx(), m.dy()};
    return target;
}


bool plusFillBand(const PixelTarget& target, std::span<const QPointF> top, std::span<const QPointF> bottom,
                  const GradientRamp& ramp, double rampStart, double rampEnd) {
    if (top.size() < 2 || bottom.size() < 2) return false;
    const double threshold = kFlatness / target.scale;
    // The curve through points as `smooth()` draws it: a quadratic to each consecutive pair's
    // midpoint with the first of the pair as control, then a line to the last point.
    const auto trace = [](Polyline& edge, std::span<const QPointF> points) {
        edge.moveTo(points.front());
        for (std::size_t i = 1; i < points.size(); ++i) {
            const QPointF to = (points[i - 1] + points[i]) / 2.0;
            if (!(edge.last() == points[i - 1] && points[i - 1] == to)) {
                edge.curveTo(cubicOfQuad(edge.last(), points[i - 1], to));
            }
        }
        edge.lineTo(points.back());
    };
    Polyline upper(target, threshold);
    trace(upper, top);
    Polyline lower(target, threshold);
    trace(lower, bottom);
    lower.reverse();
    if (!upper.drawableLeftToRight() || !lower.drawableLeftToRight()) return false;
    const double rampScale = rampEnd != rampStart ? 1.0 / (rampEnd - rampStart) : 0.0;
    // The ramp is laid out in logical x; a column's colour is taken at its centre.
    int column = std::numeric_limits<int>::min();
    std::uint32_t colour = 0;
    fillBetween(target, upper, lower, [&](std::uint32_t& pixel, int x, int, std::uint32_t coverage) {
        if (x != column) {
            column = x;
            const double logicalX = (x + 0.5 - target.offset.x()) / target.scale;
            colour = ramp.at((logicalX - rampStart) * rampScale);
        }
        plus(pixel, colour, coverage);
    });
    return true;
}

}  // namespace corvatune::PixelShapes
