#pragma once

#include <QColor>
#include <QString>

#include "ui/theme/AnimatedValue.h"
#include "ui/controls/PressableButton.h"

namespace corvatune {

/// A round button showing one symbol. Inactive it is a bare symbol in the secondary text colour
/// that brightens and gains a faint circle on hover; active it shows in `tint` on a brighter
/// circle (active wins over hover). Hover and activity changes ease in over 0.16 s. The circle
/// is the hit area. Main thread only.
class IconButton : public PressableButton {
    Q_OBJECT
public:
    struct Style {
        QString systemName;
        double symbolSize = 13.0;
        double diameter = 30.0;
        bool active = false;
        QColor tint;
        QString help;
    };

    explicit IconButton(Style style, std::function<void()> action = {}, QWidget* parent = nullptr);

    void setSystemName(const QString& name);
    void setActive(bool active);
    void setTint(const QColor& tint);
    void setHelp(const QString& help);
    const Style& style() const { return style_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void hoverChanged(bool hovered, double now) override;

private:
    Style style_;
    AnimatedValue hover_{0.0};
    AnimatedValue active_{0.0};
};

}  // namespace corvatune
