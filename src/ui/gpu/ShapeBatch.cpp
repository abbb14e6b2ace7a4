#include "ui/gpu/ShapeBatch.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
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
uniform vec2 u_scale;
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
    gl_Position = vec4(a_position.x * u_scale.x - 1.0, 1.0 - a_position.y * u_scale.y, 0.0, 1.0);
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

constexpr std::array<const char*, 7> kAttributes{"a_position", "a_local", "a_shape", "a_kind",
                                                 "a_color0",   "a_color1", "a_extent"};
constexpr std::array<int, 7> kAttributeSizes{2, 2, 4, 1, 4, 4, 2};

void setPremultiplied(float& r, float& g, float& b, float& a, const QColor& color) {
    const float alpha = color.alphaF();
    r = color.redF() * alpha;
    g = color.greenF() * alpha;
    b = color.blueF() * alpha;
    a = alpha;
}

}  // namespace

ShapeBatch::ShapeBatch() = default;
ShapeBatch::~ShapeBatch() = default;

void ShapeBatch::release() { program_.reset(); }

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

void ShapeBatch::build() {
    program_ = std::make_unique<QOpenGLShaderProgram>();
    program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
    program_->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    for (std::size_t i = 0; i < kAttributes.size(); ++i) program_->bindAttributeLocation(kAttributes[i], static_cast<int>(i));
    program_->link();
}

void ShapeBatch::draw(QSizeF size, double pixelRatio) {
    if (vertices_.empty() || size.isEmpty()) return;
    if (!program_) build();
    if (!program_->isLinked()) return;
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    program_->bind();
    program_->setUniformValue("u_scale", static_cast<float>(2.0 / size.width()), static_cast<float>(2.0 / size.height()));
    program_->setUniformValue("u_pixelsPerUnit", static_cast<float>(pixelRatio));
    // Client-side arrays: a frame's shapes are a few kilobytes, sent once.
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    const auto* base = reinterpret_cast<const float*>(vertices_.data());
    int offset = 0;
    for (std::size_t i = 0; i < kAttributes.size(); ++i) {
        program_->enableAttributeArray(static_cast<int>(i));
        program_->setAttributeArray(static_cast<int>(i), GL_FLOAT, base + offset, kAttributeSizes[i], sizeof(Vertex));
        offset += kAttributeSizes[i];
    }
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl->glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
    for (std::size_t i = 0; i < kAttributes.size(); ++i) program_->disableAttributeArray(static_cast<int>(i));
    program_->release();
}

}  // namespace corvatune
