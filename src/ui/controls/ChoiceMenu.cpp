/*
 * Builds a menu of checkable entries that report their index through a callback. The menu is the
 * parent of the group and the context of the connections, so both end with it.
 */
#include "ui/controls/ChoiceMenu.h"

#include <QActionGroup>

#include "ui/theme/DarkChrome.h"

namespace corvatune {

std::unique_ptr<QMenu> makeChoiceMenu(const QStringList& labels, std::optional<int> selected,
                                      std::function<void(int)> onChoose, QWidget* parent) {
    auto menu = std::make_unique<QMenu>(parent);
    menu->setStyleSheet(menuStyleSheet());
    auto* group = new QActionGroup(menu.get());
    group->setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        QAction* action = menu->addAction(labels[i]);
        action->setCheckable(true);
        // An empty `selected` equals no index, so nothing is checked.
        action->setChecked(selected == i);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, menu.get(), [onChoose, i] {
            if (onChoose) onChoose(i);
        });
    }
    return menu;
}

}  // namespace corvatune
