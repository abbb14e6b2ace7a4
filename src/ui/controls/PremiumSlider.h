#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/theme/FillShape.h"
#include "ui/theme/AnimatedValue.h"

namespace corvatune {

/// A thin slider, 20 points high, taking the width it is given: a capsule track, a gradient fill
/// up to the value and a white knob that grows into view while hovered or dragged (the track
/// thickens from 4 to 6 at the same time). Pressing anywhere sets the value from the pointer's x
/// and dragging follows it, pinned to the range; there is no rounding or stepping.
/// A GPU layer under it may draw it instead (`setDrawnElsewhere`, from `forEachShape`): the slider
/// then paints nothing and repaints for no tint. Main thread only.
class PremiumSlider : public QWidget {
    Q_OBJECT
public:
    struct Range {
        double lower = 0.0;
        double upper = 1.0;  // greater than lower
    };

    PremiumSlider(double value, Range range, const QColor& tint, std::optional<QColor> tintEnd = std::nullopt,
                  std::function<void(double)> onChange = {}, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return value_; }
    void setTint(const QColor& tint, std::optional<QColor> tintEnd = std::nullopt);
    void setOnChange(std::function<void(double)> onChange) { onChange_ = std::move(onChange); }
    bool isActive() const { return hovered_ || dragging_; }
    void setDrawnElsewhere(bool elsewhere);
    /// The track, the fill and the knob with its shadow as they show now, in the slider's
    /// coordinates.
    void forEachShape(const FillShapeSink& shape) const;

    QSize sizeHint() const override { return {120, kHeight}; }

    static constexpr int kHeight = 20;
    static constexpr double kKnobDiameter = 13.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double trackWidth() const;
    double fraction() const;
    void setFromPointer(double x);
    void activityChanged();

    double value_;
    Range range_;
    QColor tint_;
    std::optional<QColor> tintEnd_;
    std::function<void(double)> onChange_;
    bool hovered_ = false;
    bool dragging_ = false;
    bool drawnElsewhere_ = false;
    AnimatedValue activity_{0.0};  // 0 at rest … 1 hovered or dragged
};

}  // namespace corvatune
