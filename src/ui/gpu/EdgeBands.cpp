#include "ui/gpu/EdgeBands.h"

#include <QOpenGLShaderProgram>

#include <algorithm>
#include <array>
#include <cmath>

namespace corvatune {
namespace {

constexpr const char* kVertexShader = R"(
attribute vec2 a_position;
attribute vec4 a_edge;
attribute float a_stroke;
attribute vec4 a_color;
attribute vec4 a_color1;
attribute vec2 a_fade;
varying vec4 v_edge;
varying float v_stroke;
varying vec4 v_color;
varying vec4 v_color1;
varying vec2 v_fade;
varying float v_y;
void main() {
    v_edge = a_edge;
    v_stroke = a_stroke;
    v_color = a_color;
    v_color1 = a_color1;
    v_fade = a_fade;
    v_y = a_position.y;
    gl_Position = surfacePosition(a_position);
}
)";

// a_edge: top, bottom, slope, half the line's width, in logical pixels. a_fade: where a band's
// vertical gradient runs from a_color to a_color1 (none when both are equal).
constexpr const char* kFragmentShader = R"(
#ifdef GL_ES
precision highp float;
#endif
uniform float u_pixelsPerUnit;
uniform float u_alphaScale;
varying vec4 v_edge;
varying float v_stroke;
varying vec4 v_color;
varying vec4 v_color1;
varying vec2 v_fade;
varying float v_y;
void main() {
    vec4 color = v_color;
    if (v_fade.y != v_fade.x) color = mix(v_color, v_color1, clamp((v_y - v_fade.x) / (v_fade.y - v_fade.x), 0.0, 1.0));
    float halfPixel = 0.5 / u_pixelsPerUnit;
    float amount;
    if (v_stroke > 0.5) {
        float distance = abs(v_y - v_edge.x) / sqrt(1.0 + v_edge.z * v_edge.z);
        amount = clamp((v_edge.w - distance) * u_pixelsPerUnit + 0.5, 0.0, 1.0);
    } else {
        amount = clamp((min(v_edge.y, v_y + halfPixel) - max(v_edge.x, v_y - halfPixel)) * u_pixelsPerUnit, 0.0, 1.0);
    }
    gl_FragColor = color * (amount * clipCoverage());
    gl_FragColor.a *= u_alphaScale;
}
)";

// How far the quads reach past the edges, for the anti-aliased pixels (logical pixels).
constexpr float kReach = 1.5f;

}  // namespace

EdgeBands::EdgeBands()
    : program_(kVertexShader, kFragmentShader,
               {{"a_position", 2}, {"a_edge", 4}, {"a_stroke", 1}, {"a_color", 4}, {"a_color1", 4}, {"a_fade", 2}}) {}
EdgeBands::~EdgeBands() = default;

void EdgeBands::clear() {
    vertices_.clear();
    shape_.clear();
}

void EdgeBands::release() { program_.release(); }


namespace {

std::array<float, 4> premultiplied(const QColor& color) {
    const float alpha = color.alphaF();
    return {color.redF() * alpha, color.greenF() * alpha, color.blueF() * alpha, alpha};
}

}  // namespace

void EdgeBands::addBandSample(double x, double top, double bottom, const QColor& color) {
    addBandSample(x, top, bottom, {color, color, 0, 0});
}

void EdgeBands::addBandSample(double x, double top, double bottom, const VerticalFade& fade) {
    addSample({static_cast<float>(x), static_cast<float>(top), static_cast<float>(bottom), 0, 0, 0,
               premultiplied(fade.top), premultiplied(fade.bottom),
               static_cast<float>(fade.from), static_cast<float>(fade.to)});
}

void EdgeBands::addStrokeSample(double x, double y, double slope, double lineWidth, const QColor& color) {
    const std::array<float, 4> rgba = premultiplied(color);
    addSample({static_cast<float>(x), static_cast<float>(y), static_cast<float>(y), static_cast<float>(slope),
               static_cast<float>(lineWidth / 2), 1, rgba, rgba, 0, 0});
}

void EdgeBands::addSample(Sample sample) {
    const auto x = static_cast<float>(origin_.x());
    const auto y = static_cast<float>(origin_.y());
    sample.x += x;
    sample.top += y;
    sample.bottom += y;
    sample.fadeFrom += y;
    sample.fadeTo += y;
    shape_.push_back(sample);
}

// A shape is one strip of column quads, two vertices per sample: from above the upper edge to
// below the lower one, far enough for the anti-aliased pixels of both columns the sample bounds.
// A strip sends a third of the vertices separate quads would, and a software rasteriser shades
// every vertex on the drawing thread. Shapes are joined by two repeated vertices, which make
// triangles of no area.
void EdgeBands::endShape() {
    if (shape_.size() >= 2) {
        const bool joined = !vertices_.empty();
        if (joined) vertices_.push_back(vertices_.back());
        for (std::size_t i = 0; i < shape_.size(); ++i) {
            const Sample& s = shape_[i];
            const Sample& before = shape_[i == 0 ? 0 : i - 1];
            const Sample& after = shape_[std::min(i + 1, shape_.size() - 1)];
            const float reach = kReach + 2 * std::max({before.halfWidth, s.halfWidth, after.halfWidth});
            const float top = std::min({before.top, s.top, after.top}) - reach;
            const float bottom = std::max({before.bottom, s.bottom, after.bottom}) + reach;
            const auto vertex = [&s](float y) {
                return Vertex{s.x, y, s.top, s.bottom, s.slope, s.halfWidth, s.stroke, s.color, s.color1, s.fadeFrom,
                              s.fadeTo};
            };
            if (i == 0 && joined) vertices_.push_back(vertex(top));
            vertices_.push_back(vertex(top));
            vertices_.push_back(vertex(bottom));
        }
    }
    shape_.clear();
}

// The varyings interpolate the edges linearly across a column; the caller samples densely.
// An erasing alpha above 1 is clamped as the framebuffer takes it: what lies under goes wholly.
void EdgeBands::draw(QSizeF size, double pixelRatio, Blend blend, double eraseScale) {
    endShape();
    if (vertices_.empty()) return;
    static_assert(sizeof(Vertex) == 17 * sizeof(float), "the attributes describe every float of a vertex");
    const SurfaceProgram::Blend surfaceBlend = blend == Blend::add    ? SurfaceProgram::Blend::add
                                               : blend == Blend::over ? SurfaceProgram::Blend::over
                                                                      : SurfaceProgram::Blend::erase;
    const auto alphaScale = static_cast<float>(blend == Blend::erase ? eraseScale : 1.0);
    program_.draw(reinterpret_cast<const float*>(vertices_.data()), static_cast<int>(vertices_.size()), size, pixelRatio,
                  surfaceBlend, [alphaScale](QOpenGLShaderProgram& program) { program.setUniformValue("u_alphaScale", alphaScale); },
                  SurfaceProgram::Primitive::strip);
}

}  // namespace corvatune
