#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/gpu/GpuScene.h"
#include "ui/gpu/ImageLayer.h"

namespace corvatune {

class SceneWindow;
class WidgetLayer;

/// The GPU layer of a player: an OpenGL window laid over the whole top-level window, which draws
/// every frame the player's scene (what moves) and over it the window's widgets as one picture,
/// painted again only where they changed (WidgetLayer). The widgets keep every input, focus and
/// layout; the OpenGL window lets input through to them. So a frame costs the scene and a
/// texture, never a repaint of the widgets or a compositor's pass.
///
/// When no context can be made, or the one it has stops working, it says so once through
/// `onUnavailable` (queued to the event loop, never from inside a paint) and draws nothing more;
/// the player then goes back to drawing in software. (A context that Qt replaces because the
/// window was made again is not a failure: the scene frees its objects and makes them anew.)
///
/// Threads: main thread only.
class SceneSurface : public QWidget {
    Q_OBJECT
public:
    explicit SceneSurface(std::unique_ptr<GpuScene> scene, QWidget* parent = nullptr);
    ~SceneSurface() override;

    /// A surface drawing `scene` over the whole of `view`, as a player lays its GPU layer. When
    /// the GPU path cannot go on, the run's renderer falls back to software (RendererChoice) and
    /// `fallBack` is called, for the player to draw in software again and `dismiss` the surface.
    static SceneSurface* over(QWidget& view, std::unique_ptr<GpuScene> scene, std::function<void()> fallBack);
    /// Takes `surface` off its view (it is deleted from the event loop, as its failure may be
    /// being reported from it) and sets it to null; nothing when it is null already.
    static void dismiss(SceneSurface*& surface);

    GpuScene& scene() const { return *scene_; }
    /// Draws a new frame at the next display frame.
    void requestFrame();
    void setOnUnavailable(std::function<void(const QString& reason)> handler);
    bool isUnavailable() const;
    /// Whether the OpenGL window has its context.
    bool isValid() const;
    /// The OpenGL renderer's name once the surface has a context, else empty.
    QString rendererName() const;
    /// The frames drawn so far.
    std::int64_t framesDrawn() const { return framesDrawn_; }

    /// Behaves as if the context had stopped working now (tests of the fallback).
    void loseContextForTesting();
    /// A frame drawn as the window would draw it, with the widgets over the scene; null while
    /// there is no context (tests).
    QImage grabFrame();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Makes the OpenGL window anew inside this surface, in place of the one it had.
    void makeWindow();
    /// Watches the top-level window this surface is in now.
    void followTopLevel();
    bool topLevelExposed() const;
    void paintFrame(QSizeF size, double pixelRatio);
    void releaseGpu();

    std::unique_ptr<GpuScene> scene_;
    std::function<void(const QString&)> onUnavailable_;
    QPointer<SceneWindow> window_;
    QWidget* container_ = nullptr;
    QPointer<QWidget> topLevel_;
    QPointer<QWindow> topLevelWindow_;
    std::unique_ptr<WidgetLayer> widgets_;
    ImageLayer widgetPicture_;
    std::int64_t framesDrawn_ = 0;
};

}  // namespace corvatune
