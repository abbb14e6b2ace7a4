#pragma once

#include <QPointer>
#include <QWidget>

#include "app/WindowManager.h"

namespace corvatune {

class ResizeGrips;
class WindowButtons;

/// The program's one window: frameless and dark, 1280 × 800 and centred on its screen at first,
/// titled Corvatune. It draws its own close, minimise and zoom buttons over the leading 78 points
/// of the top edge, moves when its background is dragged and resizes from its edges; the window
/// manager hides the buttons and the edges in the mini player. The content (the player views)
/// fills the whole window, running under the buttons, and is swapped with `setContent`.
/// Closing the window quits the program. Main thread only.
class MainWindow : public QWidget, public WindowChrome {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    /// Shows `content` in the window (the window takes ownership), replacing and deleting the
    /// previous content.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    void setWindowButtonsVisible(bool visible) override;
    void setUserResizable(bool resizable) override;
    /// Shows the window again when it was minimised or hidden, raises it and asks for the focus
    /// (the window system may refuse the focus, as Wayland does without an activation token).
    void bringToFront();

    bool windowButtonsVisible() const;
    bool isUserResizable() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void keepChromeOnTop();

    QPointer<QWidget> content_;
    WindowButtons* buttons_;
    ResizeGrips* grips_;
};

}  // namespace corvatune
