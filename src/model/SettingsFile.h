#pragma once

#include <QSettings>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "model/SettingsRestore.h"

namespace corvatune {

/// The INI file the user's settings live in, as text under the keys of `SettingsKeys`. Each part
/// of the model writes its own keys; reading them all back is `restore`. Main thread only.
class SettingsFile {
public:
    /// Opens `path`, or `defaultPath()` when it is empty; nothing is written until a value is.
    explicit SettingsFile(const QString& path);

    /// `Corvatune/Corvatune.conf` under the user's configuration directory (XDG_CONFIG_HOME
    /// when set, else ~/.config).
    static QString defaultPath();

    /// The values stored now, brought into range.
    RestoredSettings restore() const;
    /// Stores `text` under `key`, unless the file already says so (that would only rewrite it).
    void write(std::string_view key, const std::string& text);

private:
    std::optional<std::string> text(std::string_view key) const;

    QSettings settings_;
};

}  // namespace corvatune
