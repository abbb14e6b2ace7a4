#include "ui/gpu/SceneWindow.h"

#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include "ui/theme/Theme.h"

namespace corvatune {
namespace {
const QString kNoContext = QStringLiteral("no OpenGL context could be made");
const QString kLost = QStringLiteral("the OpenGL context was lost");
}  // namespace

SceneWindow::SceneWindow(std::function<void(QSizeF, double)> paint, std::function<void()> release)
    : paint_(std::move(paint)), release_(std::move(release)) {
    // The widgets beneath take every press, hover and key; this window only shows them.
    setFlags(flags() | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    QSurfaceFormat format = requestedFormat();
    format.setAlphaBufferSize(0);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    setFormat(format);
}

SceneWindow::~SceneWindow() {
    disconnect(contextGoing_);
    releaseGpu();
}

void SceneWindow::releaseGpu() {
    if (!isValid()) return;
    makeCurrent();
    release_();
    doneCurrent();
}

// The context is made at the first paint, which an exposure brings: a window that shows and
// has none could not make one (no OpenGL on this display).
void SceneWindow::exposeEvent(QExposeEvent* event) {
    QOpenGLWindow::exposeEvent(event);
    if (isExposed() && !isValid()) becomeUnavailable(kNoContext);
}

void SceneWindow::initializeGL() {
    QOpenGLContext* current = context();
    if (current == nullptr || !current->isValid()) return becomeUnavailable(kNoContext);
    const auto* name = reinterpret_cast<const char*>(current->functions()->glGetString(GL_RENDERER));
    rendererName_ = name != nullptr ? QString::fromLatin1(name) : QString();
    disconnect(contextGoing_);
    contextGoing_ = connect(current, &QOpenGLContext::aboutToBeDestroyed, this, [this] { release_(); });
}

void SceneWindow::paintGL() {
    if (unavailable_) return;
    QOpenGLContext* current = context();
    if (current == nullptr || !current->isValid()) return becomeUnavailable(kLost);
    if (!paintCovers_) {
        // The window is opaque: under everything lies the window's own dark ground.
        QOpenGLFunctions* gl = current->functions();
        gl->glClearColor(static_cast<float>(Theme::bg.redF()), static_cast<float>(Theme::bg.greenF()),
                         static_cast<float>(Theme::bg.blueF()), 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    paint_(QSizeF(size()), devicePixelRatio());
}

void SceneWindow::loseContext() { becomeUnavailable(kLost); }

// Drawn into a framebuffer of its own: what the window last showed is gone once it swapped.
QImage SceneWindow::grabFrame() {
    if (unavailable_ || !isValid()) return {};
    makeCurrent();
    QOpenGLFramebufferObject target(size() * devicePixelRatio());
    target.bind();
    context()->functions()->glViewport(0, 0, target.width(), target.height());
    paintGL();
    QImage frame = target.toImage();
    target.release();
    doneCurrent();
    frame.setDevicePixelRatio(devicePixelRatio());
    return frame;
}

void SceneWindow::becomeUnavailable(const QString& reason) {
    if (unavailable_) return;
    unavailable_ = true;
    // The owner replaces the window, which must not be deleted inside its own paint.
    QMetaObject::invokeMethod(
        this, [this, reason] {
            if (onUnavailable_) onUnavailable_(reason);
        },
        Qt::QueuedConnection);
}

}  // namespace corvatune
