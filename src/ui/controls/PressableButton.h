#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <functional>

#include "ui/controls/PressStyle.h"

namespace corvatune {

/// What the program's buttons share: an action run on click (press and release inside), the
/// press feedback of `PressStyle`, a hover flag, and the pointing-hand cursor. Subclasses paint
/// and say whether they are still animating so the frame clock keeps them moving.
/// Main thread only.
class PressableButton : public QAbstractButton {
    Q_OBJECT
public:
    PressableButton(double pressScale, QWidget* parent);
    ~PressableButton() override;

    void setAction(std::function<void()> action) { action_ = std::move(action); }
    bool isHovered() const { return hovered_; }

protected:
    /// Called when the pointer enters or leaves; `now` is the animation time.
    virtual void hoverChanged(bool hovered, double now);
    /// Paint helpers for subclasses: asks for another frame while anything still moves.
    void continueAnimating(bool animating);
    /// Gives the button a halo `margin` wide on every side, drawn by `paintHalo`, for what
    /// reaches beyond the button (glows, shadows) without answering the pointer there.
    void addHalo(int margin);
    /// Draws the halo with the origin at the button's top-left corner.
    virtual void paintHalo(QPainter& painter);
    /// Repaints the button and its halo.
    void refresh();

    PressStyle& pressStyle() { return press_; }
    const PressStyle& pressStyle() const { return press_; }

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void pressChanged(bool pressed);

    PressStyle press_;
    QPointer<QWidget> halo_;
    std::function<void()> action_;
    bool hovered_ = false;
};

}  // namespace corvatune
