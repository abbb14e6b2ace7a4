/*
 * Keeps a QImage as an OpenGL texture and draws the parts of it that have ink as textured quads.
 * draw uploads the whole image when its cache key differs from the one last taken; refresh, called
 * before draw, takes in just the changed rectangles and records the new key, so that draw finds
 * the texture up to date. Both paths convert pixels through UploadFormat and keep inked_ in step
 * with the texture, since draw builds its quads from the inked runs alone.
 */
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

// The texel is premultiplied, so scaling all four channels by the coverage keeps colour and alpha
// in proportion for source-over blending.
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

// Zeroing the texture name makes the next draw or refresh upload in full. With a texture held, a
// context must be current, as it is dereferenced here.
void ImageLayer::release() {
    if (texture_ != 0) QOpenGLContext::currentContext()->functions()->glDeleteTextures(1, &texture_);
    texture_ = 0;
    uploadedKey_ = 0;
    uploadedSize_ = QSize();
    program_.release();
}

namespace {

constexpr GLenum kBgra = 0x80E1;             // GL_BGRA, GL_BGRA_EXT
constexpr GLenum kUnpackRowLength = 0x0CF2;  // GL_UNPACK_ROW_LENGTH

// How the context takes the bytes of a premultiplied ARGB32 image. Where it reads BGRA (desktop
// OpenGL; OpenGL ES with the extension) those are the image's own bytes on a little-endian
// machine, and a rectangle of them can be read in place where it knows a row length (desktop
// OpenGL, OpenGL ES 3): a repainted panel is uploaded without a conversion or a copy.
struct UploadFormat {
    GLint internalFormat = GL_RGBA;
    GLenum format = GL_RGBA;
    bool readsRowsInPlace = false;

    static UploadFormat of(const QOpenGLContext& context) {
        UploadFormat upload;
        const bool es = context.isOpenGLES();
        const bool bgra = !es || context.hasExtension(QByteArrayLiteral("GL_EXT_texture_format_BGRA8888"));
        if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN && bgra) {
            // The OpenGL ES extension wants the internal format to match the BGRA format, while
            // desktop OpenGL keeps RGBA inside and only reads the bytes as BGRA.
            upload.internalFormat = es ? static_cast<GLint>(kBgra) : GL_RGBA;
            upload.format = kBgra;
            upload.readsRowsInPlace = !es || context.format().majorVersion() >= 3;
        }
        return upload;
    }
    // Premultiplied bytes as they are: a conversion through straight alpha would lose the faint
    // glass (a few percent opaque) to rounding.
    QImage bytes(const QImage& image) const {
        return image.convertToFormat(format == kBgra ? QImage::Format_ARGB32_Premultiplied
                                                     : QImage::Format_RGBA8888_Premultiplied);
    }
};

}  // namespace

// Replaces the whole texture, whatever its former size, under the same texture name once one
// exists.
void ImageLayer::upload(const QImage& image) {
    QOpenGLContext& context = *QOpenGLContext::currentContext();
    QOpenGLFunctions* gl = context.functions();
    const UploadFormat format = UploadFormat::of(context);
    const QImage bytes = format.bytes(image);
    if (texture_ == 0) gl->glGenTextures(1, &texture_);
    gl->glBindTexture(GL_TEXTURE_2D, texture_);
    // The default minifying filter expects mipmaps, and with only level 0 supplied the texture
    // would be incomplete. Clamping is also what OpenGL ES 2 requires for sizes that are not
    // powers of two.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, bytes.width(), bytes.height(), 0, format.format,
                     GL_UNSIGNED_BYTE, bytes.constBits());
    inked_.reset(bytes);
    // The key comes from the image handed in, not from the converted bytes, because draw compares
    // it with the caller's image.
    uploadedKey_ = image.cacheKey();
    uploadedSize_ = image.size();
}

// The region must cover every change since the last upload: the new key is recorded at the end, so
// draw will not notice pixels that were left out.
void ImageLayer::refresh(const QImage& image, const QRegion& pixels) {
    if (image.isNull()) return;
    if (texture_ == 0 || uploadedSize_ != image.size()) return upload(image);
    QOpenGLContext& context = *QOpenGLContext::currentContext();
    QOpenGLFunctions* gl = context.functions();
    const UploadFormat format = UploadFormat::of(context);
    gl->glBindTexture(GL_TEXTURE_2D, texture_);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // With a row length each rectangle is read where it lies; without, it must be contiguous: a copy.
    const QImage whole = format.readsRowsInPlace ? format.bytes(image) : QImage();
    // The row length counts pixels, not bytes: a line of 1200 bytes is 300.
    if (format.readsRowsInPlace) gl->glPixelStorei(kUnpackRowLength, static_cast<GLint>(whole.bytesPerLine() / 4));
    // Clipping to the image matters because OpenGL rejects an update that reaches outside the
    // texture.
    for (const QRect& changed : pixels & image.rect()) {
        const QImage part = format.readsRowsInPlace ? QImage() : format.bytes(image.copy(changed));
        const uchar* first = format.readsRowsInPlace ? whole.constScanLine(changed.y()) + 4 * changed.x() : part.constBits();
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, changed.x(), changed.y(), changed.width(), changed.height(), format.format,
                            GL_UNSIGNED_BYTE, first);
    }
    // Context state outlives this call; a row length left set would skew later uploads of images
    // with another width.
    if (format.readsRowsInPlace) gl->glPixelStorei(kUnpackRowLength, 0);
    inked_.update(format.readsRowsInPlace ? whole : format.bytes(image), pixels);
    uploadedKey_ = image.cacheKey();
}

void ImageLayer::draw(const QImage& image, const QRectF& target, QSizeF size) {
    if (image.isNull() || target.isEmpty()) return;
    if (texture_ == 0 || image.cacheKey() != uploadedKey_) upload(image);
    // Logical pixels per image pixel: an image 400 wide on a target 200 wide gives 0.5, so a run
    // starting at pixel 64 is drawn 32 from the target's left.
    const double toX = target.width() / image.width();
    const double toY = target.height() / image.height();
    vertices_.clear();
    inked_.forEachRun([&](const QRect& run) {
        const auto l = static_cast<float>(target.left() + run.left() * toX);
        const auto t = static_cast<float>(target.top() + run.top() * toY);
        // QRect's right and bottom name the last pixel inside, so the edge lies one further.
        const auto r = static_cast<float>(target.left() + (run.right() + 1) * toX);
        const auto b = static_cast<float>(target.top() + (run.bottom() + 1) * toY);
        const auto u0 = static_cast<float>(run.left()) / static_cast<float>(image.width());
        const auto v0 = static_cast<float>(run.top()) / static_cast<float>(image.height());
        const auto u1 = static_cast<float>(run.right() + 1) / static_cast<float>(image.width());
        const auto v1 = static_cast<float>(run.bottom() + 1) / static_cast<float>(image.height());
        // Two triangles, six vertices of four floats each; the vertex count below is therefore the
        // float count divided by 4.
        vertices_.insert(vertices_.end(), {l, t, u0, v0, r, t, u1, v0, r, b, u1, v1, l, t, u0, v0, r, b, u1, v1, l, b, u0, v1});
    });
    if (vertices_.empty()) return;
    program_.draw(vertices_.data(), static_cast<int>(vertices_.size() / 4), size, 1.0, SurfaceProgram::Blend::over,
                  [this](QOpenGLShaderProgram& program) {
                      program.setUniformValue("u_image", 0);
                      QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
                      gl->glActiveTexture(GL_TEXTURE0);
                      gl->glBindTexture(GL_TEXTURE_2D, texture_);
                  });
}

}  // namespace corvatune
