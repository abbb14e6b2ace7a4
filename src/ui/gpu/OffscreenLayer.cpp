/*
 * Redirects drawing into an offscreen framebuffer and then composites the result onto whatever
 * surface was bound before. The begin step saves the framebuffer binding and viewport, and the end
 * step puts them back before it blends the layer's texture, so the two calls must come as a pair
 * on one current context.
 */
#include "ui/gpu/OffscreenLayer.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <cmath>

namespace corvatune {

OffscreenLayer::OffscreenLayer() = default;
OffscreenLayer::~OffscreenLayer() = default;

void OffscreenLayer::release() {
    layer_.reset();
    blit_.release();
}

bool OffscreenLayer::begin(QSizeF size, double pixelRatio) {
    // Rounds to the nearest whole pixel: 33 logical pixels at a ratio of 1.5 give 49.5, so 50.
    const QSize pixels(static_cast<int>(std::lround(size.width() * pixelRatio)),
                       static_cast<int>(std::lround(size.height() * pixelRatio)));
    if (pixels.isEmpty()) return false;
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &surfaceFramebuffer_);
    gl->glGetIntegerv(GL_VIEWPORT, surfaceViewport_.data());
    // The framebuffer is kept between frames and made anew only when the pixel size changes.
    if (!layer_ || layer_->size() != pixels) layer_ = std::make_unique<QOpenGLFramebufferObject>(pixels);
    if (!layer_->isValid() || !layer_->bind()) return false;
    gl->glViewport(0, 0, pixels.width(), pixels.height());
    gl->glClearColor(0, 0, 0, 0);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

void OffscreenLayer::end(const QRectF& target, double radius, QSizeF surfaceSize, double pixelRatio) {
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    // Binds the saved id because the surface may itself be a framebuffer object, as when a frame
    // is grabbed.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(surfaceFramebuffer_));
    gl->glViewport(surfaceViewport_[0], surfaceViewport_[1], surfaceViewport_[2], surfaceViewport_[3]);
    const SurfaceProgram::ClipScope rounded(target, radius);
    blit_.drawTexture(layer_->texture(), true, target, surfaceSize, pixelRatio);
}

}  // namespace corvatune
