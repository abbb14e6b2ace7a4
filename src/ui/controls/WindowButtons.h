#pragma once

#include <QWidget>

#include "ui/theme/AnimatedValue.h"

namespace corvatune {

/// The window's own close, minimise and zoom buttons for a frameless window: three small dots
/// that show their symbols while the pointer is over the group. They act on the top-level window
/// (zoom toggles full screen). The group is `kWidth` × `kHeight` and belongs at the window's
/// top-left corner. Main thread only.
class WindowButtons : public QWidget {
    Q_OBJECT
public:
    explicit WindowButtons(QWidget* parent);

    enum class Button { close, minimise, zoom };
    /// The button under `position` (widget coordinates), if any.
    std::optional<Button> buttonAt(QPointF position) const;
    QRectF buttonRect(Button button) const;

    static constexpr int kWidth = 78;
    static constexpr int kHeight = 28;
    static constexpr double kDiameter = 12.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void trigger(Button button);

    AnimatedValue hover_{0.0};
    std::optional<Button> pressed_;
};

}  // namespace corvatune
