#pragma once

#include <optional>

#include <QString>

#include "ui/theme/FillShape.h"
#include "ui/theme/AnimatedValue.h"
#include "ui/controls/PressableButton.h"

namespace corvatune {

class AppModel;

/// The chord pad's place in the sequencer header: a capsule with a dot that flashes with the pad,
/// "Pad" and the chord being played. Clicking mutes or unmutes the pad; muted, the dot dims and
/// the chord is struck through. A GPU layer under it may draw the capsule and the dot instead
/// (`setShapesElsewhere`, from `forEachShape`): the chip then paints only its texts and repaints
/// for no flash. Main thread only.
class PadChip : public PressableButton {
    Q_OBJECT
public:
    explicit PadChip(AppModel& model, QWidget* parent = nullptr);

    /// The pad's hit flash and the chord name from the frame's snapshot.
    void setFrame(double flash, const QString& chord);
    QString chord() const { return chord_; }
    void setShapesElsewhere(bool elsewhere);
    /// The capsule, the dot's glow and the dot as they show now, in the chip's coordinates (a
    /// press's brief shrink is left to the texts).
    void forEachShape(const FillShapeSink& shape) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged(bool hovered, double now) override;

private:
    void mutedChanged();

    AppModel& model_;
    double flash_ = 0.0;
    QString chord_;
    mutable std::optional<QSize> sizeHint_;  // measured again when the chord changes
    bool muted_ = false;
    bool shapesElsewhere_ = false;
    AnimatedValue mutedAmount_{0.0};
    AnimatedValue hover_{0.0};
};

}  // namespace corvatune
