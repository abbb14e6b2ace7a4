#include "ui/gpu/EdgeBands.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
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
uniform vec2 u_scale;
varying vec4 v_edge;
varying float v_stroke;
varying vec4 v_color;
varying float v_y;
void main() {
    v_edge = a_edge;
    v_stroke = a_stroke;
    v_color = a_color;
    v_y = a_position.y;
    gl_Position = vec4(a_position.x * u_scale.x - 1.0, 1.0 - a_position.y * u_scale.y, 0.0, 1.0);
}
)";

// a_edge: top, bottom, slope, half the line's width, in logical pixels.
constexpr const char* kFragmentShader = R"(
#ifdef GL_ES
precision highp float;
#endif
uniform float u_pixelsPerUnit;
varying vec4 v_edge;
varying float v_stroke;
varying vec4 v_color;
varying float v_y;
void main() {
    float halfPixel = 0.5 / u_pixelsPerUnit;
    float amount;
    if (v_stroke > 0.5) {
        float distance = abs(v_y - v_edge.x) / sqrt(1.0 + v_edge.z * v_edge.z);
        amount = clamp((v_edge.w - distance) * u_pixelsPerUnit + 0.5, 0.0, 1.0);
    } else {
        amount = clamp((min(v_edge.y, v_y + halfPixel) - max(v_edge.x, v_y - halfPixel)) * u_pixelsPerUnit, 0.0, 1.0);
    }
    gl_FragColor = v_color * amount;
}
)";

constexpr std::array<const char*, 4> kAttributes{"a_position", "a_edge", "a_stroke", "a_color"};
constexpr std::array<int, 4> kSizes{2, 4, 1, 4};
// How far the quads reach past the edges, for the anti-aliased pixels (logical pixels).
constexpr float kReach = 1.5f;

}  // namespace

EdgeBands::EdgeBands() = default;
EdgeBands::~EdgeBands() = default;

void EdgeBands::clear() {
    vertices_.clear();
    open_ = false;
}

void EdgeBands::release() { program_.reset(); }

void EdgeBands::endShape() { open_ = false; }

void EdgeBands::addBandSample(double x, double top, double bottom, const QColor& color) {
    const float alpha = color.alphaF();
    addSample({static_cast<float>(x), static_cast<float>(top), static_cast<float>(bottom), 0, 0, 0,
               color.redF() * alpha, color.greenF() * alpha, color.blueF() * alpha, alpha});
}

void EdgeBands::addStrokeSample(double x, double y, double slope, double lineWidth, const QColor& color) {
    const float alpha = color.alphaF();
    addSample({static_cast<float>(x), static_cast<float>(y), static_cast<float>(y), static_cast<float>(slope),
               static_cast<float>(lineWidth / 2), 1, color.redF() * alpha, color.greenF() * alpha,
               color.blueF() * alpha, alpha});
}

// Each pair of samples makes one column quad, from above the upper edge to below the lower one.
void EdgeBands::addSample(const Sample& sample) {
    if (open_) {
        const float reach = kReach + std::max(previous_.halfWidth, sample.halfWidth) * 2;
        const float top = std::min(previous_.top, sample.top) - reach;
        const float bottom = std::max(previous_.bottom, sample.bottom) + reach;
        const auto vertex = [&](const Sample& s, float y) {
            return Vertex{s.x + static_cast<float>(origin_.x()),
                          y + static_cast<float>(origin_.y()),
                          s.top + static_cast<float>(origin_.y()),
                          s.bottom + static_cast<float>(origin_.y()),
                          s.slope, s.halfWidth, s.stroke, s.r, s.g, s.b, s.a};
        };
        const std::array<Vertex, 6> quad{vertex(previous_, top),    vertex(sample, top), vertex(sample, bottom),
                                         vertex(previous_, top),    vertex(sample, bottom), vertex(previous_, bottom)};
        vertices_.insert(vertices_.end(), quad.begin(), quad.end());
    }
    previous_ = sample;
    open_ = true;
}

void EdgeBands::draw(QSizeF size, double pixelRatio, Blend blend) {
    if (vertices_.empty() || size.isEmpty()) return;
    if (!program_) {
        program_ = std::make_unique<QOpenGLShaderProgram>();
        program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
        program_->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
        for (std::size_t i = 0; i < kAttributes.size(); ++i) {
            program_->bindAttributeLocation(kAttributes[i], static_cast<int>(i));
        }
        program_->link();
    }
    if (!program_->isLinked()) return;
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    program_->bind();
    program_->setUniformValue("u_scale", static_cast<float>(2.0 / size.width()), static_cast<float>(2.0 / size.height()));
    program_->setUniformValue("u_pixelsPerUnit", static_cast<float>(pixelRatio));
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The varyings interpolate the edges linearly across a column; the caller samples densely.
    const auto* base = reinterpret_cast<const float*>(vertices_.data());
    int offset = 0;
    for (std::size_t i = 0; i < kAttributes.size(); ++i) {
        program_->enableAttributeArray(static_cast<int>(i));
        program_->setAttributeArray(static_cast<int>(i), GL_FLOAT, base + offset, kSizes[i], sizeof(Vertex));
        offset += kSizes[i];
    }
    gl->glEnable(GL_BLEND);
    if (blend == Blend::add) {
        gl->glBlendFunc(GL_ONE, GL_ONE);
    } else {
        gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    gl->glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
    for (std::size_t i = 0; i < kAttributes.size(); ++i) program_->disableAttributeArray(static_cast<int>(i));
    program_->release();
}

}  // namespace corvatune
