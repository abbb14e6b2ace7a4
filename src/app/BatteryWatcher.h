#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace corvatune {

/// Follows whether the computer runs on battery through UPower's `OnBattery` property on the
/// system bus: read once UPower is there, then followed through its PropertiesChanged signals.
/// UPower going away counts as mains power again. It never starts UPower itself.
///
/// Without a system bus, or without UPower on it, it reports nothing: the program behaves as on
/// mains power, silently.
///
/// Threads: main thread only; the callback runs on it, only when the answer changes.
class BatteryWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.UPower";
    static constexpr const char* kPath = "/org/freedesktop/UPower";
    static constexpr const char* kInterface = "org.freedesktop.UPower";
    static constexpr const char* kProperty = "OnBattery";

    explicit BatteryWatcher(std::function<void(bool onBattery)> changed,
                            QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);
    ~BatteryWatcher() override;

    /// Subscribed to UPower's changes (a bus was there).
    bool isWatching() const { return watching_; }
    bool onBattery() const { return onBattery_; }

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void read();
    void report(bool onBattery);

    std::function<void(bool)> changed_;
    QDBusConnection bus_;
    QDBusServiceWatcher service_;
    bool watching_ = false;
    bool onBattery_ = false;
    /// Counts reads, so that an answer overtaken by a newer read or by UPower leaving is dropped.
    quint64 readGeneration_ = 0;
};

}  // namespace corvatune
