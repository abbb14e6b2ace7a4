#pragma once

#include <QWidget>
#include <functional>

namespace corvatune {

/// What a control draws beyond its own bounds (a glow, a soft shadow), painted in a sibling
/// widget stacked just under the control. The halo lets the pointer through, so hover, the
/// cursor, the tooltip and clicks belong to the control's own shape and never to its glow.
/// It follows the control's geometry, visibility, parent and stacking by itself.
/// Main thread only; the control owns and deletes it.
class ControlHalo : public QWidget {
public:
    /// `paint` draws with the origin at the control's top-left corner.
    using Paint = std::function<void(QPainter&)>;

    ControlHalo(QWidget* control, int margin, Paint paint);

    int margin() const { return margin_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QWidget* control_;
    int margin_;
    Paint paint_;
};

}  // namespace corvatune
