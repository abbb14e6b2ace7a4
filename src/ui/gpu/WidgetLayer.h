#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <functional>

namespace corvatune {

/// The widgets of one top-level window as one picture, for an OpenGL window laid over all of
/// them. The widgets keep their input, focus, layout and dirty regions; what they would paint
/// into the window (where the OpenGL window hides it) is painted into the picture instead, and
/// only where something changed.
///
/// It catches the window's repaints: while the window brings its widgets up to date, their
/// paint events are taken out of the way and their regions kept; `refresh` paints those regions
/// into the picture. Painting that does not come from the window (`QWidget::grab`, `render`)
/// goes on as before. When the layer goes, the window repaints itself in full.
///
/// Threads: main thread only.
class WidgetLayer : public QObject {
public:
    /// Pictures `window` (a top-level widget), leaving out `surface` (the OpenGL window's
    /// container, which paints nothing of its own). `onChanged` is told when the widgets have
    /// changed since the last `refresh`, so that a frame shows them even while nothing moves.
    WidgetLayer(QWidget* window, QWidget* surface, std::function<void()> onChanged);
    ~WidgetLayer() override;
    WidgetLayer(const WidgetLayer&) = delete;
    WidgetLayer& operator=(const WidgetLayer&) = delete;

    QWidget* window() const { return window_; }
    /// Takes the window's pending repaints now and paints what changed into the picture; returns
    /// the changed region in the picture's (device) pixels, empty when nothing changed.
    QRegion refresh();
    /// The window's widgets over transparency, at the window's pixel ratio.
    const QImage& picture() const { return picture_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bringUpToDate(QEvent* updateRequest);
    void paintChanged();

    QPointer<QWidget> window_;
    QPointer<QWidget> surface_;
    std::function<void()> onChanged_;
    QImage picture_;
    QRegion changed_;
    bool windowRepainting_ = false;
};

}  // namespace corvatune
