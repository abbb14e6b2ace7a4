/*
 * Builds a dark pop-up menu with at most one ticked entry and reports a pick by its index in the
 * label list.
 */
#include "ui/theme/ChoiceMenu.h"

#include <QActionGroup>

namespace corvatune {

QString menuStyleSheet() {
    return QStringLiteral(
        "QMenu { background: rgb(28, 28, 34); color: rgba(255, 255, 255, 240); border: 1px solid rgba(255, 255, 255, 36);"
        " border-radius: 8px; padding: 4px; }"
        "QMenu::item { padding: 4px 18px 4px 8px; border-radius: 4px; }"
        "QMenu::item:selected { background: rgba(255, 255, 255, 36); }"
        "QMenu::indicator { width: 14px; height: 14px; }"
        "QMenu::separator { height: 1px; background: rgba(255, 255, 255, 24); margin: 4px 6px; }");
}

std::unique_ptr<QMenu> makeChoiceMenu(const QStringList& labels, std::optional<int> selected,
                                      std::function<void(int)> onChoose, QWidget* parent) {
    auto menu = std::make_unique<QMenu>(parent);
    menu->setStyleSheet(menuStyleSheet());
    // The menu owns the group, which unticks the old entry when another is picked.
    auto* group = new QActionGroup(menu.get());
    group->setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        QAction* action = menu->addAction(labels[i]);
        action->setCheckable(true);
        // With no selection, or an index outside the list, the comparison fails for each entry and
        // nothing is ticked.
        action->setChecked(selected == i);
        group->addAction(action);
        // Ticking an entry with setChecked does not emit triggered, so building the menu never
        // calls onChoose.
        QObject::connect(action, &QAction::triggered, menu.get(), [onChoose, i] {
            if (onChoose) onChoose(i);
        });
    }
    return menu;
}

}  // namespace corvatune
