#include "ui/gpu/ShapeBatch.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "ui/theme/SoftShadow.h"

namespace corvatune {
namespace {

// GLSL 1.10 / GLSL ES 1.00: no version line, so both desktop and embedded drivers take it.
constexpr const char* kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_local;
attribute vec4 a_shape;
attribute float a_kind;
attribute vec4 a_color0;
attribute vec4 a_color1;
attribute vec2 a_extent;
varying vec2 v_local;
varying vec4 v_shape;
varying float v_kind;
varying vec4 v_color0;
varying vec4 v_color1;
varying vec2 v_extent;
varying vec2 v_position;
void main() {
    v_local = a_local;
    v_shape = a_shape;
    v_kind = a_kind;
    v_color0 = a_color0;
    v_color1 = a_color1;
    v_extent = a_extent;
    v_position = a_position;
    gl_Position = surfacePosition(a_position);
}
)";

// Coverage is the signed distance to the shape's edge in device pixels, as a box filter of one
// pixel would see it; the raster engine's anti-aliasing is within a level or two of that.
constexpr const char* kFragmentPrelude = R"(
#ifdef GL_ES
precision highp float;
#endif
uniform float u_pixelsPerUnit;
varying vec2 v_local;
varying vec4 v_shape;
varying float v_kind;
varying vec4 v_color0;
varying vec4 v_color1;
varying vec2 v_extent;
varying vec2 v_position;
float coverage(float distance) { return clamp(0.5 - distance * u_pixelsPerUnit, 0.0, 1.0); }
float roundedBox(vec2 p, vec2 halfSize, float radius) {
    vec2 q = abs(p) - halfSize + radius;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
}
float along(float at) { return clamp((at - v_extent.x) / (v_extent.y - v_extent.x), 0.0, 1.0); }
)";

// Kinds: 0 filled rounded box, 1 a rounded box's outline (a ring is a round box), 2 radial
// gradient, 3 vertical gradient, 4 and 5 a rounded box filled with a vertical or horizontal
// gradient, 8 one stretch of a linear gradient along any direction (v_shape.xy the direction over
// its length squared, so that a position's projection counts along it; v_shape.zw the stretch's
// ends, of which it covers [z, w)). Written as selections rather than branches: a software
// rasteriser would run every branch for every fragment anyway, and this way each measure is
// worked out once.
constexpr const char* kPlainMain = R"(
void main() {
    bool linear = v_kind > 7.5;
    float box = roundedBox(v_local, v_shape.xy, v_shape.z);
    float distance = length(v_local);
    float at = linear ? dot(v_position, v_shape.xy) : (v_kind > 4.5 ? v_position.x : v_position.y);
    float t = v_kind < 1.5 ? 0.0 : (v_kind < 2.5 ? distance / v_extent.x : (at - v_extent.x) / (v_extent.y - v_extent.x));
    vec4 color = mix(v_color0, v_color1, clamp(t, 0.0, 1.0));
    float radial = v_extent.y > 0.0 ? distance - v_extent.y : -1.0e6;
    float stretch = at < v_shape.z || at >= v_shape.w ? 1.0e6 : -1.0e6;
    float edge = linear ? stretch : (v_kind < 0.5 || v_kind > 3.5 ? box : (v_kind < 1.5 ? abs(box) - 0.5 * v_shape.w
                                                                    : (v_kind < 2.5 ? radial : -1.0e6)));
    gl_FragColor = color * (coverage(edge) * clipCoverage());
}
)";

// The soft kinds, a program of their own: a software rasteriser runs every branch of a shader for
// every fragment, and these would make the plain shapes (the whole window's background among
// them) several times dearer. 6 a rounded box blurred by a Gaussian: exact across each row (erf,
// to 5e-4), where the row's width follows the rounded corner, summed over a few rows down the
// Gaussian's reach; 7 a circle's soft shadow: a radial gradient through evenly spaced stops of a
// blurred edge's profile, as QPainter draws it (see SoftShadow).
static_assert(kCircleShadowStops == 10, "the fragment shader spaces a shadow's stops as QPainter's gradient");
constexpr const char* kSoftMain = R"(
float erf(float x) {
    float a = abs(x);
    float d = 1.0 + a * (0.278393 + a * (0.230389 + a * (0.000972 + a * 0.078108)));
    float e = 1.0 - 1.0 / (d * d * d * d);
    return x < 0.0 ? -e : e;
}
float blurredRow(float x, float y, vec2 halfSize, float radius, float sigma) {
    float below = min(halfSize.y - radius - abs(y), 0.0);
    float reach = halfSize.x - radius + sqrt(max(0.0, radius * radius - below * below));
    float s = 0.70710678 / sigma;
    return 0.5 * (erf((x + reach) * s) - erf((x - reach) * s));
}
float blurredBox(vec2 p, vec2 halfSize, float radius, float sigma) {
    float start = clamp(-3.0 * sigma, p.y - halfSize.y, p.y + halfSize.y);
    float end = clamp(3.0 * sigma, p.y - halfSize.y, p.y + halfSize.y);
    float dy = (end - start) / 8.0;
    float y = start + 0.5 * dy;
    float sum = 0.0;
    for (int i = 0; i < 8; i++) {
        sum += blurredRow(p.x, p.y - y, halfSize, radius, sigma) * exp(-0.5 * y * y / (sigma * sigma)) * dy;
        y += dy;
    }
    return sum * 0.39894228 / sigma;
}
const float STOPS = 10.0;  // kCircleShadowStops
float shadowStop(float stop, float outer, float radius, float sigma) {
    return 0.5 * (1.0 - erf((outer * stop / STOPS - radius) / (sigma * 1.41421356)));
}
void main() {
    float amount;
    if (v_kind < 6.5) {
        amount = blurredBox(v_local, v_shape.xy, v_shape.z, v_shape.w);
    } else {
        float distance = length(v_local);
        float position = min(distance / v_shape.x, 1.0) * STOPS;
        float stop = min(floor(position), STOPS - 1.0);
        float inner = shadowStop(stop, v_shape.x, v_shape.z, v_shape.w);
        float outer = shadowStop(stop + 1.0, v_shape.x, v_shape.z, v_shape.w);
        amount = mix(inner, outer, position - stop) * coverage(distance - v_shape.x);
    }
    gl_FragColor = v_color0 * (amount * clipCoverage());
}
)";

const char* fragmentShader(bool soft) {
    static const std::string plain = std::string(kFragmentPrelude) + kPlainMain;
    static const std::string blurred = std::string(kFragmentPrelude) + kSoftMain;
    return soft ? blurred.c_str() : plain.c_str();
}

constexpr std::initializer_list<SurfaceProgram::Attribute> kAttributes{
    {"a_position", 2}, {"a_local", 2}, {"a_shape", 4}, {"a_kind", 1}, {"a_color0", 4}, {"a_color1", 4}, {"a_extent", 2}};

void setPremultiplied(float& r, float& g, float& b, float& a, const QColor& color) {
    const float alpha = color.alphaF();
    r = color.redF() * alpha;
    g = color.greenF() * alpha;
    b = color.blueF() * alpha;
    a = alpha;
}

}  // namespace

ShapeBatch::ShapeBatch()
    : program_(kVertexShader, fragmentShader(false), kAttributes),
      softProgram_(kVertexShader, fragmentShader(true), kAttributes) {}

ShapeBatch::~ShapeBatch() = default;

void ShapeBatch::release() {
    program_.release();
    softProgram_.release();
}

void ShapeBatch::addQuad(const QRectF& area, QPointF centre, const Vertex& shape) {
    addQuad({area.topLeft(), area.topRight(), area.bottomRight(), area.bottomLeft()}, centre, shape);
}

void ShapeBatch::addQuad(const std::array<QPointF, 4>& quad, QPointF centre, const Vertex& shape) {
    const std::array<QPointF, 6> corners{quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]};
    for (const QPointF& corner : corners) {
        Vertex vertex = shape;
        vertex.x = static_cast<float>(corner.x() + origin_.x());
        vertex.y = static_cast<float>(corner.y() + origin_.y());
        vertex.localX = static_cast<float>(corner.x() - centre.x());
        vertex.localY = static_cast<float>(corner.y() - centre.y());
        vertices_.push_back(vertex);
    }
}

void ShapeBatch::addRoundedRect(const QRectF& rect, double radius, const QColor& color) {
    if (rect.isEmpty() || color.alpha() == 0) return;
    Vertex shape{};
    shape.halfWidth = static_cast<float>(rect.width() / 2);
    shape.halfHeight = static_cast<float>(rect.height() / 2);
    shape.radius = static_cast<float>(std::min({radius, rect.width() / 2, rect.height() / 2}));
    shape.kind = static_cast<float>(Kind::roundedRect);
    setPremultiplied(shape.r0, shape.g0, shape.b0, shape.a0, color);
    // One pixel more on each side, for the anti-aliased edge.
    addQuad(rect.adjusted(-1, -1, 1, 1), rect.center(), shape);
}

void ShapeBatch::addCircle(QPointF centre, double radius, const QColor& color) {
    addRoundedRect(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)), radius, color);
}

// A ripple ring grows to half the picture's size, and its square is nearly all empty inside:
// a large one is covered by a band of quads around it instead, so the rasteriser shades only the
// pixels near the line. The quads' inner corners lie on the band's inner edge and their outer
// edges touch its outer edge from outside, so the band holds every pixel the line reaches.
void ShapeBatch::addRing(QPointF centre, double radius, double lineWidth, const QColor& color) {
    if (!(radius > 0) || color.alpha() == 0) return;
    const QRectF box(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    constexpr double kSmallRing = 24;   // logical pixels: below it the square is as cheap
    constexpr double kSegment = 24;     // the band's quads along the circle, logical pixels
    if (radius < kSmallRing) return addOutline(box, radius, lineWidth, color);
    Vertex shape = roundedBox(box, radius, Kind::outline, color);
    shape.stroke = static_cast<float>(lineWidth);
    const double reach = lineWidth / 2 + 1;
    const int segments = std::clamp(static_cast<int>(std::ceil(2 * M_PI * radius / kSegment)), 12, 128);
    const double inner = radius - reach;
    const double outer = (radius + reach) / std::cos(M_PI / segments);
    const auto at = [&](double r, int i) {
        const double angle = 2 * M_PI * i / segments;
        return centre + QPointF(r * std::cos(angle), r * std::sin(angle));
    };
    for (int i = 0; i < segments; ++i) addQuad({at(inner, i), at(outer, i), at(outer, i + 1), at(inner, i + 1)}, centre, shape);
}

ShapeBatch::Vertex ShapeBatch::roundedBox(const QRectF& rect, double radius, Kind kind, const QColor& color) {
    Vertex shape{};
    shape.halfWidth = static_cast<float>(rect.width() / 2);
    shape.halfHeight = static_cast<float>(rect.height() / 2);
    shape.radius = static_cast<float>(std::min({radius, rect.width() / 2, rect.height() / 2}));
    shape.kind = static_cast<float>(kind);
    setPremultiplied(shape.r0, shape.g0, shape.b0, shape.a0, color);
    return shape;
}

void ShapeBatch::addOutline(const QRectF& rect, double radius, double lineWidth, const QColor& color) {
    if (rect.isEmpty() || color.alpha() == 0) return;
    Vertex shape = roundedBox(rect, radius, Kind::outline, color);
    shape.stroke = static_cast<float>(lineWidth);
    const double reach = lineWidth / 2 + 1;
    addQuad(rect.adjusted(-reach, -reach, reach, reach), rect.center(), shape);
}

void ShapeBatch::add(const FillShape& fill) {
    if (fill.form == FillShape::Form::circleShadow) return addCircleShadow(fill);
    if (fill.axis == FillShape::Axis::none || fill.from == fill.to) {
        const double radius = fill.form == FillShape::Form::ellipse ? fill.rect.width() / 2 : fill.radius;
        return addRoundedRect(fill.rect, radius, fill.first);
    }
    if (fill.rect.isEmpty()) return;
    const bool vertical = fill.axis == FillShape::Axis::vertical;
    Vertex shape = roundedBox(fill.rect, fill.radius, vertical ? Kind::verticalFill : Kind::horizontalFill, fill.first);
    setPremultiplied(shape.r1, shape.g1, shape.b1, shape.a1, fill.second);
    const double offset = vertical ? origin_.y() : origin_.x();
    shape.from = static_cast<float>(fill.from + offset);
    shape.to = static_cast<float>(fill.to + offset);
    addQuad(fill.rect.adjusted(-1, -1, 1, 1), fill.rect.center(), shape);
}

void ShapeBatch::addCircleShadow(const FillShape& shadow) {
    const double radius = shadow.rect.width() / 2;
    if (!(radius > 0) || shadow.first.alpha() == 0) return;
    const double extent = circleShadowExtent(radius, shadow.blur);
    const QRectF area(shadow.rect.center() - QPointF(extent, extent), QSizeF(2 * extent, 2 * extent));
    Vertex shape = roundedBox(area, extent, Kind::circleShadow, shadow.first);
    shape.radius = static_cast<float>(radius);
    shape.stroke = static_cast<float>(circleShadowSigma(shadow.blur));
    addQuad(area.adjusted(-1, -1, 1, 1), area.center(), shape);
}

void ShapeBatch::addBlurredRect(const QRectF& rect, double radius, double sigma, const QColor& color) {
    if (rect.isEmpty() || !(sigma > 0) || color.alpha() == 0) return;
    Vertex shape = roundedBox(rect, radius, Kind::blurred, color);
    shape.stroke = static_cast<float>(sigma);
    const double reach = 3 * sigma;
    addQuad(rect.adjusted(-reach, -reach, reach, reach), rect.center(), shape);
}

void ShapeBatch::addRadialGradient(const QRectF& area, QPointF centre, double radius, const QColor& inner,
                                   const QColor& outer, double clipRadius) {
    if (area.isEmpty() || !(radius > 0)) return;
    Vertex shape{};
    shape.kind = static_cast<float>(Kind::radial);
    setPremultiplied(shape.r0, shape.g0, shape.b0, shape.a0, inner);
    setPremultiplied(shape.r1, shape.g1, shape.b1, shape.a1, outer);
    shape.from = static_cast<float>(radius);
    shape.to = static_cast<float>(clipRadius);
    addQuad(clipRadius > 0 ? area.adjusted(-1, -1, 1, 1) : area, centre, shape);
}

void ShapeBatch::addVerticalGradient(const QRectF& area, double from, double to, const QColor& top,
                                     const QColor& bottom) {
    if (area.isEmpty() || from == to) return;
    Vertex shape{};
    shape.kind = static_cast<float>(Kind::vertical);
    setPremultiplied(shape.r0, shape.g0, shape.b0, shape.a0, top);
    setPremultiplied(shape.r1, shape.g1, shape.b1, shape.a1, bottom);
    shape.from = static_cast<float>(from + origin_.y());
    shape.to = static_cast<float>(to + origin_.y());
    addQuad(area, area.center(), shape);
}

// One quad over the whole area for each stretch between two stops, each covering only its own
// stretch; the first and last reach out without end, for the padding.
void ShapeBatch::addLinearGradient(const QRectF& area, QPointF start, QPointF end, const QGradientStops& stops) {
    const QPointF along = end - start;
    const double lengthSquared = QPointF::dotProduct(along, along);
    if (area.isEmpty() || stops.empty() || !(lengthSquared > 0)) return;
    const QPointF direction = along / lengthSquared;
    const double offset = QPointF::dotProduct(start + origin_, direction);
    constexpr double kEndless = 1.0e6;
    const qsizetype count = stops.size();
    for (qsizetype i = 0; i < std::max<qsizetype>(count - 1, 1); ++i) {
        const double from = stops[i].first;
        const double to = stops[std::min(i + 1, count - 1)].first;
        Vertex shape{};
        shape.kind = static_cast<float>(Kind::linear);
        shape.halfWidth = static_cast<float>(direction.x());
        shape.halfHeight = static_cast<float>(direction.y());
        shape.radius = static_cast<float>(i == 0 ? -kEndless : offset + from);
        shape.stroke = static_cast<float>(i + 2 >= count ? kEndless : offset + to);
        setPremultiplied(shape.r0, shape.g0, shape.b0, shape.a0, stops[i].second);
        setPremultiplied(shape.r1, shape.g1, shape.b1, shape.a1, stops[std::min(i + 1, count - 1)].second);
        shape.from = static_cast<float>(offset + from);
        shape.to = static_cast<float>(offset + (to > from ? to : from + 1));
        addQuad(area, area.center(), shape);
    }
}

// In the order added: each run of plain or of soft shapes in one call of its program.
void ShapeBatch::draw(QSizeF size, double pixelRatio) {
    static_assert(sizeof(Vertex) == 19 * sizeof(float), "the attributes describe every float of a vertex");
    constexpr std::size_t kQuad = 6;
    const auto soft = [this](std::size_t quad) {
        const float kind = vertices_[quad * kQuad].kind;
        return kind > 5.5f && kind < 7.5f;
    };
    const std::size_t quads = vertices_.size() / kQuad;
    for (std::size_t start = 0, end = 0; start < quads; start = end) {
        for (end = start + 1; end < quads && soft(end) == soft(start); ++end) {}
        SurfaceProgram& program = soft(start) ? softProgram_ : program_;
        program.draw(reinterpret_cast<const float*>(vertices_.data() + start * kQuad),
                     static_cast<int>((end - start) * kQuad), size, pixelRatio, SurfaceProgram::Blend::over);
    }
}

}  // namespace corvatune
