#include "ui/gpu/SurfaceProgram.h"

#include <QByteArray>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

namespace corvatune {
namespace {

constexpr const char* kSurfacePosition = R"(
uniform vec2 u_scale;
vec4 surfacePosition(vec2 p) { return vec4(p.x * u_scale.x - 1.0, 1.0 - p.y * u_scale.y, 0.0, 1.0); }
)";

}  // namespace

SurfaceProgram::SurfaceProgram(const char* vertexShader, const char* fragmentShader,
                               std::initializer_list<Attribute> attributes)
    : vertexShader_(vertexShader), fragmentShader_(fragmentShader), attributes_(attributes) {
    for (const Attribute& attribute : attributes_) vertexFloats_ += attribute.floats;
}

SurfaceProgram::~SurfaceProgram() = default;

void SurfaceProgram::release() { program_.reset(); }

QOpenGLShaderProgram* SurfaceProgram::begin(QSizeF size, double pixelRatio) {
    if (size.isEmpty()) return nullptr;
    if (!program_) {
        program_ = std::make_unique<QOpenGLShaderProgram>();
        program_->addShaderFromSourceCode(QOpenGLShader::Vertex, QByteArray(kSurfacePosition) + vertexShader_);
        program_->addShaderFromSourceCode(QOpenGLShader::Fragment, fragmentShader_);
        for (std::size_t i = 0; i < attributes_.size(); ++i) {
            program_->bindAttributeLocation(attributes_[i].name, static_cast<int>(i));
        }
        program_->link();
    }
    if (!program_->isLinked()) return nullptr;
    program_->bind();
    program_->setUniformValue("u_scale", static_cast<float>(2.0 / size.width()), static_cast<float>(2.0 / size.height()));
    program_->setUniformValue("u_pixelsPerUnit", static_cast<float>(pixelRatio));
    return program_.get();
}

void SurfaceProgram::finish(const float* vertices, int vertexCount, Blend blend) {
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    // Client-side arrays: a frame's vertices are a few kilobytes, sent once.
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    int offset = 0;
    const int stride = vertexFloats_ * static_cast<int>(sizeof(float));
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        program_->enableAttributeArray(static_cast<int>(i));
        program_->setAttributeArray(static_cast<int>(i), GL_FLOAT, vertices + offset, attributes_[i].floats, stride);
        offset += attributes_[i].floats;
    }
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_ONE, blend == Blend::add ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    gl->glDrawArrays(GL_TRIANGLES, 0, vertexCount);
    for (std::size_t i = 0; i < attributes_.size(); ++i) program_->disableAttributeArray(static_cast<int>(i));
    program_->release();
}

}  // namespace corvatune
