#include "ui/gpu/ShapeBatch.h"

#include <array>
#include <cstddef>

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
varying float v_y;
void main() {
    v_local = a_local;
    v_shape = a_shape;
    v_kind = a_kind;
    v_color0 = a_color0;
    v_color1 = a_color1;
    v_extent = a_extent;
    v_y = a_position.y;
    gl_Position = surfacePosition(a_position);
}
)";

// Coverage is the signed distance to the shape's edge in device pixels, as a box filter of one
// pixel would see it; the raster engine's anti-aliasing is within a level or two of that.
constexpr const char* kFragmentShader = R"(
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
varying float v_y;
float coverage(float distance) { return clamp(0.5 - distance * u_pixelsPerUnit, 0.0, 1.0); }
float roundedBox(vec2 p, vec2 halfSize, float radius) {
    vec2 q = abs(p) - halfSize + radius;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
}
void main() {
    vec4 color = v_color0;
    float amount = 1.0;
    if (v_kind < 0.5) {
        amount = coverage(roundedBox(v_local, v_shape.xy, v_shape.z));
    } else if (v_kind < 1.5) {
        amount = coverage(abs(length(v_local) - v_shape.z) - 0.5 * v_shape.w);
    } else if (v_kind < 2.5) {
        float distance = length(v_local);
        color = mix(v_color0, v_color1, clamp(distance / v_extent.x, 0.0, 1.0));
        if (v_extent.y > 0.0) amount = coverage(distance - v_extent.y);
    } else {
        color = mix(v_color0, v_color1, clamp((v_y - v_extent.x) / (v_extent.y - v_extent.x), 0.0, 1.0));
    }
    gl_FragColor = color * amount;
}
)";


void setPremultiplied(float& r, float& g, float& b, float& a, const QColor& color) {
    const float alpha = color.alphaF();
    r = color.redF() * alpha;
    g = color.greenF() * alpha;
    b = color.blueF() * alpha;
    a = alpha;
}

}  // namespace

ShapeBatch::ShapeBatch()
    : program_(kVertexShader, kFragmentShader,
               {{"a_position", 2}, {"a_local", 2}, {"a_shape", 4}, {"a_kind", 1}, {"a_color0", 4}, {"a_color1", 4},
                {"a_extent", 2}}) {}

ShapeBatch::~ShapeBatch() = default;

void ShapeBatch::release() { program_.release(); }

void ShapeBatch::addQuad(const QRectF& area, QPointF centre, const Vertex& shape) {
    const std::array<QPointF, 6> corners{area.topLeft(),  area.topRight(),    area.bottomRight(),
                                         area.topLeft(),  area.bottomRight(), area.bottomLeft()};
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

void ShapeBatch::addRing(QPointF centre, double radius, double lineWidth, const QColor& color) {
    if (!(radius > 0) || color.alpha() == 0) return;
    Vertex shape{};
    shape.radius = static_cast<float>(radius);
    shape.stroke = static_cast<float>(lineWidth);
    shape.kind = static_cast<float>(Kind::ring);
    setPremultiplied(shape.r0, shape.g0, shape.b0, shape.a0, color);
    const double reach = radius + lineWidth / 2 + 1;
    addQuad(QRectF(centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)), centre, shape);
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

void ShapeBatch::draw(QSizeF size, double pixelRatio) {
    if (vertices_.empty()) return;
    static_assert(sizeof(Vertex) == 19 * sizeof(float), "the attributes describe every float of a vertex");
    program_.draw(reinterpret_cast<const float*>(vertices_.data()), static_cast<int>(vertices_.size()), size, pixelRatio,
                  SurfaceProgram::Blend::over);
}

}  // namespace corvatune
