#pragma once

#include <QWidget>

namespace corvatune {

class AppModel;
class MenuPill;

/// The settings popover's "Output" section: a drop-down of "System default" and the sound
/// server's outputs by their descriptions, writing the choice into the model. Only worth showing
/// when the server has more than one output, so `makeIfThereIsAChoice` gives nothing otherwise.
/// The list is read once, when the section is built (the popover is built on each opening).
/// Main thread only.
class OutputMenu : public QWidget {
    Q_OBJECT
public:
    static OutputMenu* makeIfThereIsAChoice(AppModel& model);

    MenuPill& pill() const { return *pill_; }

private:
    OutputMenu(AppModel& model, QStringList names, QStringList labels);

    MenuPill* pill_ = nullptr;
};

}  // namespace corvatune
