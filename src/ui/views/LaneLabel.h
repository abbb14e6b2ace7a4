#pragma once

#include <QWidget>

#include "music/Instrument.h"
#include "ui/theme/AnimatedValue.h"
#include "ui/theme/FillShape.h"

namespace corvatune {

class AppModel;
class IconButton;

/// The label of one sequencer lane: a dot in the lane colour that flashes with the instrument's
/// hits, the instrument's name, what drives it, and a mute button. Muting dims the dot and the
/// name and hides the glow, easing over `Theme.quick`.
///
/// The dot's glow reaches `kGlowMargin` to the left of the label, so the widget starts that far
/// left of the lane; place it with `setLaneGeometry`. A GPU layer under it may draw the dot and
/// its glow instead (`setDotElsewhere`, from `forEachDotShape`): the label then paints only its
/// texts and repaints for no flash. Main thread only.
class LaneLabel : public QWidget {
    Q_OBJECT
public:
    LaneLabel(AppModel& model, Instrument instrument, double height, QWidget* parent = nullptr);

    /// The label's own rectangle in the parent's coordinates (the glow reaches further left).
    void setLaneGeometry(const QRect& lane);
    /// The instrument's hit flash from the frame's snapshot (clamped to 1 here).
    void setFlash(double flash);
    void setDotElsewhere(bool elsewhere);
    /// The glow and the dot as they show now, in the label's coordinates.
    void forEachDotShape(const FillShapeSink& shape) const;

    Instrument instrument() const { return instrument_; }
    IconButton& muteButton() const { return *muteButton_; }

    static constexpr int kGlowMargin = 8;
    static constexpr double kDotDiameter = 8.0;

    /// What the label paints, for a mute amount (0 playing … 1 muted) and a flash.
    struct Look {
        double dotOpacity;
        double glowOpacity;
        QColor nameColor;
    };
    static Look lookFor(double mutedAmount, double flash);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void mutedChanged();
    QRectF dotArea() const;

    AppModel& model_;
    Instrument instrument_;
    double flash_ = 0.0;
    bool muted_ = false;
    bool dotElsewhere_ = false;
    AnimatedValue mutedAmount_{0.0};
    IconButton* muteButton_;
};

}  // namespace corvatune
