#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

namespace corvatune {

/// A small filled circle laid over a button's top-trailing corner to say that something needs
/// attention; hidden when there is nothing to say. Clicks pass through to the button.
/// Main thread only.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 7;
    static constexpr int kInset = 3;  ///< from the button's top and trailing edges

    /// Becomes a child of `button`, at its corner.
    explicit StatusDot(QWidget* button);

    void setColor(std::optional<QColor> color);
    std::optional<QColor> color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> color_;
};

}  // namespace corvatune
