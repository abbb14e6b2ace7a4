#include "ui/gpu/OffscreenLayer.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <cmath>

namespace corvatune {
namespace {

constexpr const char* kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_texture;
varying vec2 v_texture;
void main() {
    v_texture = a_texture;
    gl_Position = surfacePosition(a_position);
}
)";

constexpr const char* kFragmentShader = R"(
uniform sampler2D u_layer;
varying vec2 v_texture;
void main() { gl_FragColor = texture2D(u_layer, v_texture) * clipCoverage(); }
)";

}  // namespace

OffscreenLayer::OffscreenLayer() : program_(kVertexShader, kFragmentShader, {{"a_position", 2}, {"a_texture", 2}}) {}

OffscreenLayer::~OffscreenLayer() = default;

void OffscreenLayer::release() {
    layer_.reset();
    program_.release();
}

bool OffscreenLayer::begin(QSizeF size, double pixelRatio) {
    const QSize pixels(static_cast<int>(std::lround(size.width() * pixelRatio)),
                       static_cast<int>(std::lround(size.height() * pixelRatio)));
    if (pixels.isEmpty()) return false;
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &surfaceFramebuffer_);
    gl->glGetIntegerv(GL_VIEWPORT, surfaceViewport_.data());
    if (!layer_ || layer_->size() != pixels) layer_ = std::make_unique<QOpenGLFramebufferObject>(pixels);
    if (!layer_->isValid() || !layer_->bind()) return false;
    gl->glViewport(0, 0, pixels.width(), pixels.height());
    gl->glClearColor(0, 0, 0, 0);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

// The layer's rows run bottom up, as the surface's do: its top is at texture row 1.
void OffscreenLayer::end(const QRectF& target, double radius, QSizeF surfaceSize, double pixelRatio) {
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(surfaceFramebuffer_));
    gl->glViewport(surfaceViewport_[0], surfaceViewport_[1], surfaceViewport_[2], surfaceViewport_[3]);
    const auto l = static_cast<float>(target.left());
    const auto t = static_cast<float>(target.top());
    const auto r = static_cast<float>(target.right());
    const auto b = static_cast<float>(target.bottom());
    const std::array<float, 24> vertices{l, t, 0, 1, r, t, 1, 1, r, b, 1, 0, l, t, 0, 1, r, b, 1, 0, l, b, 0, 0};
    const SurfaceProgram::ClipScope rounded(target, radius);
    const GLuint texture = layer_->texture();
    program_.draw(vertices.data(), 6, surfaceSize, pixelRatio, SurfaceProgram::Blend::over,
                  [texture](QOpenGLShaderProgram& program) {
                      program.setUniformValue("u_layer", 0);
                      QOpenGLFunctions* functions = QOpenGLContext::currentContext()->functions();
                      functions->glActiveTexture(GL_TEXTURE0);
                      functions->glBindTexture(GL_TEXTURE_2D, texture);
                  });
}

}  // namespace corvatune
