#include "model/SettingsFile.h"

#include <QStandardPaths>
#include <QStringList>

namespace corvatune {
namespace {

QString keyName(std::string_view key) { return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())); }

}  // namespace

SettingsFile::SettingsFile(const QString& path)
    : settings_(path.isEmpty() ? defaultPath() : path, QSettings::IniFormat) {}

QString SettingsFile::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Corvatune/Corvatune.conf");
}

RestoredSettings SettingsFile::restore() const {
    return restoreSettings([this](std::string_view key) { return text(key); });
}

void SettingsFile::write(std::string_view key, const std::string& text) {
    if (this->text(key) == text) return;
    settings_.setValue(keyName(key), QString::fromStdString(text));
}

// An INI store hands back text, a list (when the text had commas) or, for hand-written
// "@Variant(...)" values, something else entirely: all of it is turned into text here.
std::optional<std::string> SettingsFile::text(std::string_view key) const {
    const QVariant value = settings_.value(keyName(key));
    if (!value.isValid()) return std::nullopt;
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(',')).toStdString();
    return value.toString().toStdString();
}

}  // namespace corvatune
