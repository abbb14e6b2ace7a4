#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace corvatune {

/// A floating panel tied to a flag: `setPresented(true)` shows it next to its anchor, and it
/// closes itself when the user clicks anywhere outside it or presses Escape, reporting the flag
/// back through `onPresentedChanged` (so the owner's flag never disagrees with the screen).
/// A click on the anchor that closes the popover is swallowed, so a toggle button does not
/// reopen it at once. The content is any widget laid into the panel. Main thread only.
class Popover : public QWidget {
    Q_OBJECT
public:
    enum class Edge { below, above };

    Popover(QWidget* anchor, QWidget* content, Edge edge = Edge::above);

    void setPresented(bool presented);
    bool isPresented() const { return isVisible(); }
    void setOnPresentedChanged(std::function<void(bool)> callback) { onPresentedChanged_ = std::move(callback); }

    static constexpr double kCornerRadius = 14.0;
    static constexpr int kGap = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place();

    QPointer<QWidget> anchor_;
    Edge edge_;
    std::function<void(bool)> onPresentedChanged_;
};

}  // namespace corvatune
