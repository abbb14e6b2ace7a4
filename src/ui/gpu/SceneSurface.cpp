#include "ui/gpu/SceneSurface.h"

#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTimer>

namespace corvatune {
namespace {
const QString kNoContext = QStringLiteral("no OpenGL context could be made");
const QString kLost = QStringLiteral("the OpenGL context was lost");
}  // namespace

SceneSurface::SceneSurface(std::unique_ptr<GpuScene> scene, QWidget* parent)
    : QOpenGLWidget(parent), scene_(std::move(scene)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A surface that never gets a context (no OpenGL on this display) is found out once it shows.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !isValid()) becomeUnavailable(kNoContext);
    });
}

SceneSurface::~SceneSurface() {
    disconnect(contextGoing_);
    releaseScene();
}

void SceneSurface::releaseScene() {
    if (!isValid()) return;
    makeCurrent();
    scene_->releaseGpu();
    doneCurrent();
}

void SceneSurface::initializeGL() {
    QOpenGLContext* current = context();
    if (current == nullptr || !current->isValid()) return becomeUnavailable(kNoContext);
    const auto* name = reinterpret_cast<const char*>(current->functions()->glGetString(GL_RENDERER));
    rendererName_ = name != nullptr ? QString::fromLatin1(name) : QString();
    disconnect(contextGoing_);
    contextGoing_ = connect(current, &QOpenGLContext::aboutToBeDestroyed, this, &SceneSurface::releaseScene);
}

void SceneSurface::paintGL() {
    if (unavailable_) return;
    QOpenGLContext* current = context();
    if (current == nullptr || !current->isValid()) return becomeUnavailable(kLost);
    QOpenGLFunctions* gl = current->functions();
    gl->glClearColor(0, 0, 0, 0);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    scene_->paint(QSizeF(size()), devicePixelRatioF());
}

void SceneSurface::loseContextForTesting() { becomeUnavailable(kLost); }

void SceneSurface::becomeUnavailable(const QString& reason) {
    if (unavailable_) return;
    unavailable_ = true;
    // The owner replaces the surface, which must not be deleted inside its own paint.
    QMetaObject::invokeMethod(
        this, [this, reason] {
            if (onUnavailable_) onUnavailable_(reason);
        },
        Qt::QueuedConnection);
}

}  // namespace corvatune
