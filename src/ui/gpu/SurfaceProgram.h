#pragma once

#include <QSizeF>
#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

class QOpenGLShaderProgram;
class QRectF;

namespace corvatune {

/// A shader program that draws triangles of interleaved float vertices onto a surface measured in
/// logical pixels: the plumbing every GPU layer shares. The vertex shader is given `u_scale` (two
/// over the surface's size) and maps `a_position` with `surfacePosition()`, which is declared
/// before its source; the fragment shader may read `u_pixelsPerUnit`. The first attribute is the
/// position. Built on first use; GLSL 1.10 / GLSL ES 1.00. The fragment shader may call
/// `clipCoverage()`, declared before its source, to honour a rounded clip (see ClipScope).
///
/// Threads: the thread that owns the current OpenGL context.
class SurfaceProgram {
public:
    struct Attribute {
        const char* name;
        int floats;
    };
    SurfaceProgram(const char* vertexShader, const char* fragmentShader, std::initializer_list<Attribute> attributes);
    ~SurfaceProgram();
    SurfaceProgram(const SurfaceProgram&) = delete;
    SurfaceProgram& operator=(const SurfaceProgram&) = delete;

    /// Draws `vertexCount` vertices of `vertexFloats` floats each from `vertices` as triangles (or
    /// one triangle strip), blended with premultiplied colours: source over, added (QPainter's
    /// Plus), erasing (what lies under is thinned by the source's alpha and nothing is laid down),
    /// or replacing what is there (an opaque layer). The program's own uniforms are set by
    /// `setUniforms` while it is bound.
    enum class Blend { over, add, erase, replace };
    enum class Primitive { triangles, strip };
    template <typename SetUniforms>
    void draw(const float* vertices, int vertexCount, QSizeF size, double pixelRatio, Blend blend, SetUniforms&& setUniforms,
              Primitive primitive = Primitive::triangles) {
        if (QOpenGLShaderProgram* program = begin(size, pixelRatio)) {
            setUniforms(*program);
            finish(vertices, vertexCount, blend, primitive);
        }
    }
    void draw(const float* vertices, int vertexCount, QSizeF size, double pixelRatio, Blend blend,
              Primitive primitive = Primitive::triangles) {
        draw(vertices, vertexCount, size, pixelRatio, blend, [](QOpenGLShaderProgram&) {}, primitive);
    }
    /// Frees the program; the context that made it must be current.
    void release();

    /// While one lives, the programs that honour it draw only inside `rect` (logical pixels of the
    /// surface) with corners of `radius`, anti-aliased: a picture cut to a rounded tile.
    class ClipScope {
    public:
        ClipScope(const QRectF& rect, double radius);
        ~ClipScope();
        ClipScope(const ClipScope&) = delete;
        ClipScope& operator=(const ClipScope&) = delete;
    };

private:
    QOpenGLShaderProgram* begin(QSizeF size, double pixelRatio);
    void finish(const float* vertices, int vertexCount, Blend blend, Primitive primitive);

    const char* vertexShader_;
    const char* fragmentShader_;
    std::vector<Attribute> attributes_;
    int vertexFloats_ = 0;
    std::array<std::unique_ptr<QOpenGLShaderProgram>, 2> programs_;  // without and with a clip
    QOpenGLShaderProgram* program_ = nullptr;                         // the one drawing now
};

}  // namespace corvatune
