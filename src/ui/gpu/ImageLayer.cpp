#include "ui/gpu/ImageLayer.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <array>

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
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_image;
varying vec2 v_texture;
void main() { gl_FragColor = texture2D(u_image, v_texture) * clipCoverage(); }
)";

}  // namespace

ImageLayer::ImageLayer() : program_(kVertexShader, kFragmentShader, {{"a_position", 2}, {"a_texture", 2}}) {}

ImageLayer::~ImageLayer() = default;

void ImageLayer::release() {
    if (texture_ != 0) QOpenGLContext::currentContext()->functions()->glDeleteTextures(1, &texture_);
    texture_ = 0;
    uploadedKey_ = 0;
    uploadedSize_ = QSize();
    program_.release();
}

// Premultiplied RGBA bytes as they are: a conversion through straight alpha would lose the
// faint glass (a few percent opaque) to rounding.
void ImageLayer::upload(const QImage& image) {
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    const QImage bytes = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (texture_ == 0) gl->glGenTextures(1, &texture_);
    gl->glBindTexture(GL_TEXTURE_2D, texture_);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bytes.width(), bytes.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     bytes.constBits());
    uploadedKey_ = image.cacheKey();
    uploadedSize_ = image.size();
}

void ImageLayer::refresh(const QImage& image, const QRegion& pixels) {
    if (image.isNull()) return;
    if (texture_ == 0 || uploadedSize_ != image.size()) return upload(image);
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glBindTexture(GL_TEXTURE_2D, texture_);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (const QRect& changed : pixels & image.rect()) {
        // OpenGL ES 2.0 cannot read a rectangle out of a wider image: the copy is contiguous.
        const QImage bytes = image.copy(changed).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, changed.x(), changed.y(), changed.width(), changed.height(), GL_RGBA,
                            GL_UNSIGNED_BYTE, bytes.constBits());
    }
    uploadedKey_ = image.cacheKey();
}

void ImageLayer::draw(const QImage& image, const QRectF& target, QSizeF size) {
    if (image.isNull() || target.isEmpty()) return;
    if (texture_ == 0 || image.cacheKey() != uploadedKey_) upload(image);
    const auto l = static_cast<float>(target.left());
    const auto t = static_cast<float>(target.top());
    const auto r = static_cast<float>(target.right());
    const auto b = static_cast<float>(target.bottom());
    const std::array<float, 24> vertices{l, t, 0, 0, r, t, 1, 0, r, b, 1, 1, l, t, 0, 0, r, b, 1, 1, l, b, 0, 1};
    program_.draw(vertices.data(), 6, size, 1.0, SurfaceProgram::Blend::over, [this](QOpenGLShaderProgram& program) {
        program.setUniformValue("u_image", 0);
        QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
        gl->glActiveTexture(GL_TEXTURE0);
        gl->glBindTexture(GL_TEXTURE_2D, texture_);
    });
}

}  // namespace corvatune
