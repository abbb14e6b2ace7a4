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
uniform vec2 u_scale;
varying vec2 v_texture;
void main() {
    v_texture = a_texture;
    gl_Position = vec4(a_position.x * u_scale.x - 1.0, 1.0 - a_position.y * u_scale.y, 0.0, 1.0);
}
)";

constexpr const char* kFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_image;
varying vec2 v_texture;
void main() { gl_FragColor = texture2D(u_image, v_texture); }
)";

}  // namespace

ImageLayer::ImageLayer() = default;

ImageLayer::~ImageLayer() = default;

void ImageLayer::release() {
    if (texture_ != 0) QOpenGLContext::currentContext()->functions()->glDeleteTextures(1, &texture_);
    texture_ = 0;
    uploadedKey_ = 0;
    program_.reset();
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
}

void ImageLayer::draw(const QImage& image, const QRectF& target, QSizeF size) {
    if (image.isNull() || target.isEmpty() || size.isEmpty()) return;
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    if (!program_) {
        program_ = std::make_unique<QOpenGLShaderProgram>();
        program_->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
        program_->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
        program_->bindAttributeLocation("a_position", 0);
        program_->bindAttributeLocation("a_texture", 1);
        program_->link();
    }
    if (!program_->isLinked()) return;
    if (texture_ == 0 || image.cacheKey() != uploadedKey_) upload(image);
    const auto l = static_cast<float>(target.left());
    const auto t = static_cast<float>(target.top());
    const auto r = static_cast<float>(target.right());
    const auto b = static_cast<float>(target.bottom());
    const std::array<float, 24> vertices{l, t, 0, 0, r, t, 1, 0, r, b, 1, 1, l, t, 0, 0, r, b, 1, 1, l, b, 0, 1};
    program_->bind();
    program_->setUniformValue("u_scale", static_cast<float>(2.0 / size.width()), static_cast<float>(2.0 / size.height()));
    program_->setUniformValue("u_image", 0);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, texture_);
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    program_->enableAttributeArray(0);
    program_->enableAttributeArray(1);
    program_->setAttributeArray(0, GL_FLOAT, vertices.data(), 2, 4 * sizeof(float));
    program_->setAttributeArray(1, GL_FLOAT, vertices.data() + 2, 2, 4 * sizeof(float));
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl->glDrawArrays(GL_TRIANGLES, 0, 6);
    program_->disableAttributeArray(0);
    program_->disableAttributeArray(1);
    program_->release();
}

}  // namespace corvatune
