/*
 * Turns UPower's battery property into a callback that fires only on a change. Answers come from
 * an asynchronous read, from the PropertiesChanged signal, or from the service losing its owner,
 * and they all end in report(), which drops repeats. The read and the owner handler share a
 * generation counter that makes overtaken replies harmless. Replies and signals arrive through the
 * event loop, so nothing is reported before it runs.
 */
#include "app/BatteryWatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace corvatune {
namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

}  // namespace

BatteryWatcher::BatteryWatcher(std::function<void(bool)> changed, QDBusConnection bus, QObject* parent)
    : QObject(parent), changed_(std::move(changed)), bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    // The slot is matched by its text at run time: changing its signature means changing it here
    // and in the destructor too, as a mismatch still compiles and only leaves watching_ false.
    watching_ = bus_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), kPropertiesInterface,
                             QStringLiteral("PropertiesChanged"), this,
                             SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    if (!watching_) return;
    // UPower may start after us, be replaced, or stop.
    service_.setConnection(bus_);
    service_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    service_.addWatchedService(QString::fromLatin1(kService));
    connect(&service_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (!newOwner.isEmpty()) {
                    read();
                    return;
                }
                // Makes a read still in flight stale, so its late reply cannot undo the mains
                // answer below.
                ++readGeneration_;
                report(false);
            });
    read();
}

BatteryWatcher::~BatteryWatcher() {
    if (watching_) {
        bus_.disconnect(QString::fromLatin1(kService), QString::fromLatin1(kPath), kPropertiesInterface,
                        QStringLiteral("PropertiesChanged"), this,
                        SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }
}

void BatteryWatcher::read() {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       kPropertiesInterface, QStringLiteral("Get"));
    call << QString::fromLatin1(kInterface) << QString::fromLatin1(kProperty);
    // A music player has no business starting a system service that is not running.
    call.setAutoStartService(false);
    // Asynchronous: a slow or absent UPower must never hold up the main thread.
    const quint64 generation = ++readGeneration_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* watcher) {
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        watcher->deleteLater();
        // With reads 1 and 2 in flight, reply 1 finds the counter at 2 and is dropped. An error
        // keeps the last answer.
        if (reply.isError() || generation != readGeneration_) return;
        report(reply.value().variant().toBool());
    });
}

void BatteryWatcher::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                       const QStringList& invalidated) {
    if (interface != QLatin1String(kInterface)) return;
    const auto value = changed.constFind(QString::fromLatin1(kProperty));
    if (value != changed.cend()) {
        report(value->toBool());
    } else if (invalidated.contains(QString::fromLatin1(kProperty))) {
        // An invalidated property is announced without its value, so it has to be fetched.
        read();
    }
}

void BatteryWatcher::report(bool onBattery) {
    // onBattery_ starts false, so a first answer of mains power calls nothing.
    if (onBattery == onBattery_) return;
    onBattery_ = onBattery;
    if (changed_) changed_(onBattery);
}

}  // namespace corvatune
