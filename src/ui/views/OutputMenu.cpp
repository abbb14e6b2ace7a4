#include "ui/views/OutputMenu.h"

#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>

#include "model/AppModel.h"
#include "platform/audio/SoundServer.h"
#include "ui/theme/MenuPill.h"
#include "ui/theme/SectionLabel.h"
#include "ui/views/SettingsPopover.h"

namespace corvatune {

namespace {

/// Long device descriptions ("Family 17h HD Audio Controller Analog Stereo") would widen the
/// pill past the popover: they are cut to a length that fits beside the pill's title.
QString fitted(const std::string& description) {
    constexpr qsizetype kMostCharacters = 26;
    QString text = QString::fromStdString(description);
    if (text.size() > kMostCharacters) text = text.left(kMostCharacters - 1).trimmed() + QChar(0x2026);
    return text;
}

}  // namespace

OutputMenu* OutputMenu::makeIfThereIsAChoice(AppModel& model) {
    const std::optional<SoundServerState> server = querySoundServer();
    if (!server || server->outputs.size() < 2) return nullptr;
    // Index 0 is the system default (no name); the rest follow the server's order.
    QStringList names{QString()};
    QStringList labels{QStringLiteral("System default")};
    for (const SoundServerOutput& output : server->outputs) {
        names << QString::fromStdString(output.name);
        labels << fitted(output.description);
    }
    return new OutputMenu(model, std::move(names), std::move(labels));
}

OutputMenu::OutputMenu(AppModel& model, QStringList names, QStringList labels) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SettingsPopover::kItemSpacing);
    layout->addWidget(new SectionLabel(QStringLiteral("Output")));
    // A stored output the server does not have reads as the system default.
    const int selected = std::max<int>(0, static_cast<int>(names.indexOf(model.audioOutput())));
    pill_ = new MenuPill(QStringLiteral("Plays on"), std::move(labels), selected,
                         [&model, names](int index) { model.setAudioOutput(names.value(index)); });
    layout->addWidget(pill_, 0, Qt::AlignLeft);
}

}  // namespace corvatune
