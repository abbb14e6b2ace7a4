#pragma once

// An offscreen OpenGL canvas for the GPU layers' tests: a context of its own, a framebuffer of a
// logical size at a pixel ratio, and the picture read back as an image.
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <memory>

namespace corvatune::gputest {

class GpuCanvas {
public:
    GpuCanvas(QSize size, double pixelRatio) : size_(size), ratio_(pixelRatio) {
        surface_.create();
        context_.create();
        if (!context_.makeCurrent(&surface_)) return;
        fbo_ = std::make_unique<QOpenGLFramebufferObject>((QSizeF(size) * pixelRatio).toSize(),
                                                          QOpenGLFramebufferObject::NoAttachment);
    }
    bool isValid() const { return fbo_ != nullptr && fbo_->isValid(); }
    /// Starts a frame filled with `background` (opaque).
    void begin(const QColor& background) {
        context_.makeCurrent(&surface_);
        fbo_->bind();
        QOpenGLFunctions* gl = context_.functions();
        gl->glViewport(0, 0, fbo_->width(), fbo_->height());
        gl->glClearColor(background.redF(), background.greenF(), background.blueF(), 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    QImage picture() {
        QImage image = fbo_->toImage(true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        fbo_->release();
        return image;
    }
    QSizeF size() const { return QSizeF(size_); }
    double pixelRatio() const { return ratio_; }
    QString renderer() {
        context_.makeCurrent(&surface_);
        return QString::fromLatin1(reinterpret_cast<const char*>(context_.functions()->glGetString(GL_RENDERER)));
    }

private:
    QSize size_;
    double ratio_;
    QOffscreenSurface surface_;
    QOpenGLContext context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

}  // namespace corvatune::gputest
