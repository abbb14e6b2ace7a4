#pragma once

#include <QImage>
#include <QOpenGLWindow>
#include <QString>
#include <functional>

namespace corvatune {

/// The OpenGL window a SceneSurface draws in: a child window laid over the player's widgets,
/// letting every input through to them. It draws what `paint` draws each frame straight onto
/// the window, with no texture of its own to compose, so a frame costs what it draws.
///
/// `onUnavailable` is told once when no context could be made or the one it had stopped working
/// (queued to the event loop, never from inside a paint); after that it draws nothing.
///
/// Threads: main thread only.
class SceneWindow : public QOpenGLWindow {
public:
    /// `paint` draws one frame with the context current, onto a window of the size and pixel
    /// ratio given, cleared to the window's dark ground (unless `paint` covers it); `release`
    /// frees its GPU objects while the context is still current, before the context goes.
    SceneWindow(std::function<void(QSizeF, double)> paint, std::function<void()> release);
    ~SceneWindow() override;

    void setOnUnavailable(std::function<void(const QString& reason)> handler) { onUnavailable_ = std::move(handler); }
    /// Whether `paint` covers every pixel opaquely: then the window is not cleared first.
    void setPaintCoversWindow(bool covers) { paintCovers_ = covers; }
    bool isUnavailable() const { return unavailable_; }
    /// The OpenGL renderer's name once there is a context, else empty.
    QString rendererName() const { return rendererName_; }

    /// Behaves as if the context had stopped working now (tests of the fallback).
    void loseContext();
    /// Draws a frame as the window would and returns it as an image (premultiplied, at the
    /// window's pixel ratio); null while there is no context.
    QImage grabFrame();

protected:
    void exposeEvent(QExposeEvent* event) override;
    void initializeGL() override;
    void paintGL() override;

private:
    void becomeUnavailable(const QString& reason);
    void releaseGpu();

    std::function<void(QSizeF, double)> paint_;
    std::function<void()> release_;
    std::function<void(const QString&)> onUnavailable_;
    QMetaObject::Connection contextGoing_;
    QString rendererName_;
    bool unavailable_ = false;
    bool paintCovers_ = false;
};

}  // namespace corvatune
