#pragma once

#include <QMenu>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace corvatune {

/// A dark pop-up menu listing `labels` in order, with a check mark before the entry at `selected`
/// (none when it matches no entry). Choosing an entry calls `onChoose` with its index.
/// Main thread only.
std::unique_ptr<QMenu> makeChoiceMenu(const QStringList& labels, std::optional<int> selected,
                                      std::function<void(int)> onChoose, QWidget* parent = nullptr);

}  // namespace corvatune
