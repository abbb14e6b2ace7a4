#pragma once

#include <QOpenGLWidget>
#include <QString>
#include <functional>
#include <memory>

#include "ui/gpu/GpuScene.h"

namespace corvatune {

/// The GPU layer of a player: an OpenGL surface laid under the player's widgets, which draws what
/// moves every frame (its scene) while the widgets above it repaint only what changed; Qt composes
/// the two on the GPU. It takes no input: the player beneath receives it.
///
/// When no context can be made, or the one it has stops working, it says so once through
/// `onUnavailable` (queued to the event loop, never from inside a paint) and draws nothing more;
/// the player then goes back to drawing in software. (A context that Qt replaces because the
/// window was made again is not a failure: the scene frees its objects and makes them anew.)
///
/// Threads: main thread only.
class SceneSurface : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit SceneSurface(std::unique_ptr<GpuScene> scene, QWidget* parent = nullptr);
    ~SceneSurface() override;

    GpuScene& scene() const { return *scene_; }
    void setOnUnavailable(std::function<void(const QString& reason)> handler) { onUnavailable_ = std::move(handler); }
    bool isUnavailable() const { return unavailable_; }
    /// The OpenGL renderer's name once the surface has a context, else empty.
    QString rendererName() const { return rendererName_; }

    /// Behaves as if the context had stopped working now (tests of the fallback).
    void loseContextForTesting();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void becomeUnavailable(const QString& reason);
    void releaseScene();

    std::unique_ptr<GpuScene> scene_;
    std::function<void(const QString&)> onUnavailable_;
    QMetaObject::Connection contextGoing_;
    QString rendererName_;
    bool unavailable_ = false;
};

}  // namespace corvatune
