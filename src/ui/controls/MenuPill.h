#pragma once

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "ui/theme/AnimatedValue.h"
#include "ui/controls/PressableButton.h"

class QFontMetricsF;
class QMenu;

namespace corvatune {

/// A capsule drop-down picker: "title  Selected ⌃⌄". Clicking opens a pop-up menu of every item
/// with a check mark on the selected one; choosing an item selects it and reports its index.
/// Keeps its natural size, up to its maximum width, beyond which the selected label is elided.
/// Main thread only.
///
/// Typed use: keep the values beside their labels (as `SegmentedPill::Binding` does) and map the
/// index back.
class MenuPill : public PressableButton {
    Q_OBJECT
public:
    MenuPill(const QString& title, QStringList labels, std::optional<int> selection,
             std::function<void(int)> onSelect = {}, QWidget* parent = nullptr);

    void setSelection(std::optional<int> selection);
    void setLabels(QStringList labels);
    std::optional<int> selection() const { return selection_; }
    void setOnSelect(std::function<void(int)> onSelect) { onSelect_ = std::move(onSelect); }

    /// The menu the pill opens (also what tests inspect).
    std::unique_ptr<QMenu> makeMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged(bool hovered, double now) override;

private:
    void openMenu();
    QString selectedLabel() const;
    double titleRun(const QFontMetricsF& metrics) const;
    void choose(int index);

    QString title_;
    QStringList labels_;
    std::optional<int> selection_;
    std::function<void(int)> onSelect_;
    AnimatedValue hover_{0.0};
};

}  // namespace corvatune
