#pragma once

#include <QString>

#include "ui/theme/AnimatedValue.h"
#include "ui/controls/PressableButton.h"

namespace corvatune {

/// The sequencer's "Show all 5 lanes" / "Show fewer" button with a chevron that turns to point
/// up while every lane shows. The caller runs the toggle through the action. Main thread only.
class LaneDisclosure : public PressableButton {
    Q_OBJECT
public:
    explicit LaneDisclosure(bool showingAll, QWidget* parent = nullptr);

    void setShowingAll(bool showingAll);
    bool showingAll() const { return showingAll_; }
    QString text() const;
    /// The chevron's turn in radians: 0 pointing down, π pointing up (animated).
    double chevronTurn(double now) const { return turn_.value(now); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool showingAll_;
    AnimatedValue turn_;
};

}  // namespace corvatune
