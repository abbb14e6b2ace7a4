/*
 * Builds shader programs on demand and draws client-side vertex arrays with them. A draw passes
 * through begin(), which picks, builds and binds a program and sets the shared uniforms, then the
 * caller's uniforms, then finish(), which feeds the attributes, sets the blending, draws and
 * unbinds. The clip is shared by all instances and read in begin(), so a ClipScope must be alive
 * when draw() is called.
 */
#include "ui/gpu/SurfaceProgram.h"

#include <QByteArray>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QRectF>

namespace corvatune {
namespace {

constexpr const char* kSurfacePosition = R"(
uniform vec2 u_scale;
vec4 surfacePosition(vec2 p) { return vec4(p.x * u_scale.x - 1.0, 1.0 - p.y * u_scale.y, 0.0, 1.0); }
)";

// Every fragment shader may multiply its colour by `clipCoverage()`: the anti-aliased coverage of
// the rounded clip's rectangle at the fragment. Without a clip it is the constant 1, in a program
// of its own: a software rasteriser would otherwise work it out for every fragment of the frame.
constexpr const char* kNoClip = R"(
float clipCoverage() { return 1.0; }
)";
// gl_FragCoord is in device pixels from the bottom, so it is divided by the ratio and its y taken
// from the surface's height: at height 100 and ratio 2, y = 0.5 becomes 99.75.
constexpr const char* kClipCoverage = R"(
#ifdef GL_ES
precision highp float;
#endif
uniform vec4 u_clip;
uniform vec3 u_clipShape;
float clipCoverage() {
    vec2 p = vec2(gl_FragCoord.x / u_clipShape.z, u_clipShape.y - gl_FragCoord.y / u_clipShape.z);
    vec2 q = abs(p - u_clip.xy) - u_clip.zw + u_clipShape.x;
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - u_clipShape.x;
    return clamp(0.5 - d * u_clipShape.z, 0.0, 1.0);
}
)";

struct Clip {
    QRectF rect;
    // Negative means no clip; 0 is still a clip, with square corners.
    double radius = -1;
};
Clip clip;  // main thread, as every program's use

}  // namespace

SurfaceProgram::ClipScope::ClipScope(const QRectF& rect, double radius) { clip = {rect, radius}; }

SurfaceProgram::ClipScope::~ClipScope() { clip = {}; }

SurfaceProgram::SurfaceProgram(const char* vertexShader, const char* fragmentShader,
                               std::initializer_list<Attribute> attributes)
    : vertexShader_(vertexShader), fragmentShader_(fragmentShader), attributes_(attributes) {
    for (const Attribute& attribute : attributes_) vertexFloats_ += attribute.floats;
}

SurfaceProgram::~SurfaceProgram() = default;

void SurfaceProgram::release() {
    for (auto& program : programs_) program.reset();
    // It points into programs_, so it would dangle after the resets.
    program_ = nullptr;
}

// Null, for an empty size or a program that failed to link, makes draw() skip the rest.
QOpenGLShaderProgram* SurfaceProgram::begin(QSizeF size, double pixelRatio) {
    if (size.isEmpty()) return nullptr;
    const bool clipped = clip.radius >= 0;
    std::unique_ptr<QOpenGLShaderProgram>& program = programs_[clipped ? 1 : 0];
    if (!program) {
        program = std::make_unique<QOpenGLShaderProgram>();
        program->addShaderFromSourceCode(QOpenGLShader::Vertex, QByteArray(kSurfacePosition) + vertexShader_);
        program->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                         QByteArray(clipped ? kClipCoverage : kNoClip) + fragmentShader_);
        // Locations count only if bound before linking; finish() relies on each being the
        // attribute's index.
        for (std::size_t i = 0; i < attributes_.size(); ++i) {
            program->bindAttributeLocation(attributes_[i].name, static_cast<int>(i));
        }
        program->link();
    }
    // A failed program stays in its slot, so later draws skip it without compiling again until
    // release().
    if (!program->isLinked()) return nullptr;
    program_ = program.get();
    program_->bind();
    program_->setUniformValue("u_scale", static_cast<float>(2.0 / size.width()), static_cast<float>(2.0 / size.height()));
    program_->setUniformValue("u_pixelsPerUnit", static_cast<float>(pixelRatio));
    if (clipped) {
        const QPointF centre = clip.rect.center();
        program_->setUniformValue("u_clip", static_cast<float>(centre.x()), static_cast<float>(centre.y()),
                                  static_cast<float>(clip.rect.width() / 2), static_cast<float>(clip.rect.height() / 2));
        program_->setUniformValue("u_clipShape", static_cast<float>(clip.radius), static_cast<float>(size.height()),
                                  static_cast<float>(pixelRatio));
    }
    return program_;
}

void SurfaceProgram::finish(const float* vertices, int vertexCount, Blend blend, Primitive primitive) {
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    // Client-side arrays: a frame's vertices are a few kilobytes, sent once.
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Counted in floats, whereas the stride is in bytes; attributes must be listed in the order
    // the vertex stores them.
    int offset = 0;
    const int stride = vertexFloats_ * static_cast<int>(sizeof(float));
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        program_->enableAttributeArray(static_cast<int>(i));
        program_->setAttributeArray(static_cast<int>(i), GL_FLOAT, vertices + offset, attributes_[i].floats, stride);
        offset += attributes_[i].floats;
    }
    if (blend == Blend::replace) {
        gl->glDisable(GL_BLEND);  // nothing under it shows: the rasteriser need not read it
    } else {
        gl->glEnable(GL_BLEND);
        // Colours are premultiplied, so the source factor is one, not its alpha. Erasing with
        // alpha 0.25 keeps 0.75 of what lies under.
        gl->glBlendFunc(blend == Blend::erase ? GL_ZERO : GL_ONE, blend == Blend::add ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    }
    gl->glDrawArrays(primitive == Primitive::strip ? GL_TRIANGLE_STRIP : GL_TRIANGLES, 0, vertexCount);
    // The arrays point into the caller's memory, so none may stay enabled for a later draw.
    for (std::size_t i = 0; i < attributes_.size(); ++i) program_->disableAttributeArray(static_cast<int>(i));
    program_->release();
}

}  // namespace corvatune
