/*
 * Hosts an OpenGL window inside a widget and draws each frame in two layers: the scene, then a
 * picture of the top-level window's widgets. The scene and the widgets' picture outlive the
 * window, which is replaced whenever the top-level window gets a new native one; their GPU objects
 * are released with the old context. Event filters on the top-level widget and its window drive
 * that replacement and show the container once the parent is exposed. Failures travel from the
 * window through a handler to the owner.
 */
#include "ui/gpu/SceneSurface.h"

#include <QWindow>

#include "ui/gpu/RendererChoice.h"
#include "ui/gpu/SceneWindow.h"
#include "ui/gpu/WidgetLayer.h"

namespace corvatune {

SceneSurface::SceneSurface(std::unique_ptr<GpuScene> scene, QWidget* parent)
    : QWidget(parent), scene_(std::move(scene)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    makeWindow();
}

// The new surface is a child of the view, which therefore owns it until it is dismissed.
SceneSurface* SceneSurface::over(QWidget& view, std::unique_ptr<GpuScene> scene, std::function<void()> fallBack) {
    auto* surface = new SceneSurface(std::move(scene), &view);
    surface->setGeometry(view.rect());
    surface->setOnUnavailable([fallBack = std::move(fallBack)](const QString& reason) {
        // The choice is recorded first, so that whatever the callback builds already finds
        // software as the current renderer.
        RendererChoice::fellBack(reason.toStdString());
        fallBack();
    });
    return surface;
}

void SceneSurface::dismiss(SceneSurface*& surface) {
    if (surface == nullptr) return;
    // Hidden at once, because the deletion waits for the event loop.
    surface->hide();
    surface->deleteLater();
    surface = nullptr;
}

void SceneSurface::makeWindow() {
    delete container_;  // with its window, whose context frees the scene's objects first
    // The window calls back into this object, so it must be gone before the scene is; the
    // destructor sees to that.
    window_ = new SceneWindow([this](QSizeF size, double pixelRatio) { paintFrame(size, pixelRatio); },
                              [this] { releaseGpu(); });
    // Looks the handler up when a failure arrives, so one set after the window was made, or before
    // a replacement, still applies.
    window_->setOnUnavailable([this](const QString& reason) {
        if (onUnavailable_) onUnavailable_(reason);
    });
    window_->setPaintCoversWindow(scene_->coversSurface());
    container_ = QWidget::createWindowContainer(window_, this);
    container_->setAttribute(Qt::WA_TransparentForMouseEvents);
    container_->setFocusPolicy(Qt::NoFocus);
    container_->setGeometry(rect());
    // On Wayland (Qt 6.4) a child window shown before its parent is exposed is never exposed
    // itself: it shows once the top-level window is.
    container_->setVisible(topLevelExposed());
}

bool SceneSurface::topLevelExposed() const {
    // The top-level widget is unknown until the first show event, so the window made in the
    // constructor starts hidden.
    return topLevel_ && topLevel_->windowHandle() != nullptr && topLevel_->windowHandle()->isExposed();
}

// The window system makes the top-level window anew when its kind changes (kept on top or not),
// and the OpenGL window inside the old one goes with it: a new one is made inside the new.
bool SceneSurface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == topLevel_ && event->type() == QEvent::WinIdChange) {
        // Both calls are queued, so the window is not replaced while the event is being delivered.
        // They run in the order posted: the new container exists before followTopLevel may show
        // it.
        QMetaObject::invokeMethod(this, &SceneSurface::makeWindow, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, &SceneSurface::followTopLevel, Qt::QueuedConnection);
    } else if (watched == topLevelWindow_ && event->type() == QEvent::Expose && topLevelExposed() && container_->isHidden()) {
        container_->show();
    }
    return QWidget::eventFilter(watched, event);
}

void SceneSurface::showEvent(QShowEvent* /*event*/) { followTopLevel(); }

void SceneSurface::followTopLevel() {
    if (topLevel_ != window()) {
        if (topLevel_) topLevel_->removeEventFilter(this);
        topLevel_ = window();
        topLevel_->installEventFilter(this);
    }
    // Checked apart from the widget, because the same top-level widget can come to have another
    // native window.
    if (topLevelWindow_ != topLevel_->windowHandle()) {
        if (topLevelWindow_) topLevelWindow_->removeEventFilter(this);
        topLevelWindow_ = topLevel_->windowHandle();
        if (topLevelWindow_) topLevelWindow_->installEventFilter(this);
    }
    // The expose event may have come before the filter was installed, in which case no later one
    // need follow to show the container.
    if (topLevelExposed() && container_->isHidden()) container_->show();
}

// The container deletes the window, whose context frees the scene's objects first.
SceneSurface::~SceneSurface() {
    if (topLevel_) topLevel_->removeEventFilter(this);
    if (topLevelWindow_) topLevelWindow_->removeEventFilter(this);
    // Deleted here and not left to the base class, which would delete it as a child only after the
    // scene and the other members were destroyed, while releasing GPU objects still calls into
    // them.
    delete container_;
    widgets_.reset();
}

void SceneSurface::requestFrame() {
    if (window_) window_->update();
}

void SceneSurface::setOnUnavailable(std::function<void(const QString&)> handler) {
    onUnavailable_ = std::move(handler);
}

bool SceneSurface::isUnavailable() const { return window_->isUnavailable(); }

bool SceneSurface::isValid() const { return window_->isValid(); }

QString SceneSurface::rendererName() const { return window_->rendererName(); }

void SceneSurface::loseContextForTesting() { window_->loseContext(); }

QImage SceneSurface::grabFrame() { return window_ ? window_->grabFrame() : QImage(); }

void SceneSurface::resizeEvent(QResizeEvent* /*event*/) { container_->setGeometry(rect()); }

// Runs with the window's context current. The order matters: the widgets are blended over what the
// scene has drawn.
void SceneSurface::paintFrame(QSizeF size, double pixelRatio) {
    scene_->paint(size, pixelRatio);
    QWidget* top = window();
    // The widget layer is tied to one top-level window, so it is made again when this surface has
    // moved to another.
    if (widgets_ == nullptr || widgets_->window() != top) {
        widgets_ = std::make_unique<WidgetLayer>(top, this, [this] { requestFrame(); });
    }
    const QRegion changed = widgets_->refresh();
    // Only the changed region is handed on for upload; a frame in which no widget changed reuses
    // the texture as it is.
    if (!changed.isEmpty()) widgetPicture_.refresh(widgets_->picture(), changed);
    // The picture covers the whole top-level window, so it is shifted back by this surface's place
    // in it: a surface at (10, 20) draws the picture from (-10, -20).
    const QPoint offset = mapTo(top, QPoint());
    widgetPicture_.draw(widgets_->picture(), QRectF(-offset, QSizeF(top->size())), size);
    // Grabbed frames pass through here too and are counted.
    ++framesDrawn_;
}

// Called by the window while its context is current, both when the window is destroyed and when Qt
// is about to destroy the context.
void SceneSurface::releaseGpu() {
    scene_->releaseGpu();
    widgetPicture_.release();
}

}  // namespace corvatune
