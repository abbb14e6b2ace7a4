#include "ui/views/AuroraGpu.h"

#include <QOpenGLShaderProgram>
#include <QVector4D>
#include <algorithm>
#include <array>

#include "ui/theme/Theme.h"

namespace corvatune {
namespace {

constexpr const char* kVertexShader = R"(
attribute vec2 a_position;
varying vec2 v_position;
void main() {
    v_position = a_position;
    gl_Position = surfacePosition(a_position);
}
)";

// Each layer blended source over the one below, in premultiplied colours, as the painter lays
// them: a glow fades from its colour at the centre to nothing at the radius, the shade from
// nothing at the top to its opacity of black at the bottom.
constexpr const char* kFragmentShader = R"(
#ifdef GL_ES
precision highp float;
#endif
uniform vec4 u_ground;
uniform vec4 u_firstGlow;
uniform vec4 u_secondGlow;
uniform vec4 u_centres;
uniform vec2 u_radiusAndHeight;
uniform float u_shade;
varying vec2 v_position;
vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }
vec4 glow(vec4 color, vec2 centre) {
    return color * (1.0 - clamp(length(v_position - centre) / u_radiusAndHeight.x, 0.0, 1.0));
}
void main() {
    vec4 color = over(glow(u_firstGlow, u_centres.xy), u_ground);
    color = over(glow(u_secondGlow, u_centres.zw), color);
    float shade = u_shade * clamp(v_position.y / u_radiusAndHeight.y, 0.0, 1.0);
    gl_FragColor = over(vec4(0.0, 0.0, 0.0, shade), color) * clipCoverage();
}
)";

// `color` at `opacity` (in place of its own), premultiplied.
QVector4D premultiplied(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    const float alpha = color.alphaF();
    return {color.redF() * alpha, color.greenF() * alpha, color.blueF() * alpha, alpha};
}

}  // namespace

AuroraGpu::AuroraGpu() : program_(kVertexShader, kFragmentShader, {{"a_position", 2}}) {}

void AuroraGpu::release() { program_.release(); }

void AuroraGpu::draw(const AuroraBackground::Inputs& inputs, QSizeF size, double pixelRatio) {
    const auto w = static_cast<float>(size.width());
    const auto h = static_cast<float>(size.height());
    const std::array<float, 8> corners{0, 0, w, 0, 0, h, w, h};
    const AuroraBackground::Glow first = AuroraBackground::firstGlow(size, inputs);
    const AuroraBackground::Glow second = AuroraBackground::secondGlow(size, inputs);
    program_.draw(
        corners.data(), 4, size, pixelRatio, SurfaceProgram::Blend::over,
        [&](QOpenGLShaderProgram& program) {
            program.setUniformValue("u_ground", premultiplied(Theme::bg, 1.0));
            program.setUniformValue("u_firstGlow", premultiplied(inputs.accent.a, first.opacity));
            program.setUniformValue("u_secondGlow", premultiplied(inputs.accent.b, second.opacity));
            program.setUniformValue("u_centres", QVector4D(static_cast<float>(first.centre.x()),
                                                           static_cast<float>(first.centre.y()),
                                                           static_cast<float>(second.centre.x()),
                                                           static_cast<float>(second.centre.y())));
            program.setUniformValue("u_radiusAndHeight", static_cast<float>(AuroraBackground::glowRadius(size)), h);
            program.setUniformValue("u_shade", blackAt(AuroraBackground::kShadeOpacity).alphaF());
        },
        SurfaceProgram::Primitive::strip);
}

}  // namespace corvatune
