#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "ui/theme/FillShape.h"
#include "ui/theme/Theme.h"

namespace corvatune {

class AppModel;
class IconButton;

/// The full player's title strip, 28 high: the waveform mark in the accent gradient and the
/// program's name after the window buttons' 78 points, and at the trailing end the menu button
/// (the program's commands) and the switch to the mini player.
///
/// The mark is cached per accent; the strip repaints only when the accent visibly changes. A GPU
/// layer under the strip may draw the mark instead (`setMarkOnGpu`, from `forEachMarkShape`): the
/// strip then paints only the name. Main thread only.
class TopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;
    static constexpr int kLeading = 78;

    /// `openMenu` is called with the global position below the menu button.
    TopBar(AppModel& model, std::function<void(QPoint)> openMenu, QWidget* parent = nullptr);

    void setAccent(const Theme::Accent& accent);
    void setMarkOnGpu(bool onGpu);

    /// The mark as shapes, in the strip's coordinates: the waveform's strokes as capsules, filled
    /// with the accent gradient.
    static void forEachMarkShape(QSizeF size, const Theme::Accent& accent, const FillShapeSink& shape);

    /// Draws the mark (unless `withMark` is off) and the name; `markCache` keeps the gradient mark
    /// between calls.
    static void paint(QPainter& painter, QSizeF size, const Theme::Accent& accent, QImage& markCache,
                      bool withMark = true);

    IconButton& menuButton() const { return *menuButton_; }
    IconButton& miniButton() const { return *miniButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Theme::Accent accent_;
    QImage markCache_;
    bool markOnGpu_ = false;
    IconButton* menuButton_;
    IconButton* miniButton_;
};

}  // namespace corvatune
