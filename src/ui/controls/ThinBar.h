#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

#include "ui/theme/FillShape.h"

namespace corvatune {

/// A thin capsule level bar: a faint track across the width and a gradient fill for `value`
/// (nominally 0…1). The fill is never narrower than the bar is high, so a small value still shows
/// as a dot, and it disappears entirely at or below 0.004 so an empty bar shows no dot.
/// Display only. Main thread only.
///
/// Its shapes are described by `forEachShape` for every renderer; a GPU layer under it may draw
/// them instead (`setDrawnElsewhere`), and the bar then neither paints nor repaints.
class ThinBar : public QWidget {
    Q_OBJECT
public:
    ThinBar(double value, const QColor& tint, std::optional<QColor> tintEnd, double height, QWidget* parent = nullptr);

    void setValue(double value);
    void setTint(const QColor& tint, std::optional<QColor> tintEnd = std::nullopt);
    double value() const { return value_; }
    void setDrawnElsewhere(bool elsewhere);

    /// The track and the fill, in drawing order, in the bar's coordinates.
    void forEachShape(const FillShapeSink& shape) const;

    QSize sizeHint() const override;

    /// Width of the fill for `value` in a bar `width` wide and `height` high (0 when hidden).
    static double fillWidth(double value, double width, double height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double value_;
    QColor tint_;
    std::optional<QColor> tintEnd_;
    double height_;
    bool drawnElsewhere_ = false;
};

}  // namespace corvatune
