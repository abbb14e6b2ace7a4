/*
 * Puts the player on the bus by attaching two adaptors to this object, registering it at its path
 * and then claiming a service name. serviceName_ is set only when all of that succeeded, and both
 * the destructor and sendPropertiesChanged use it to tell whether the service is up. Otherwise the
 * object stays inert.
 */
#include "app/MprisService.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>

#include "app/MprisPlayer.h"
#include "app/MprisRoot.h"

namespace corvatune {

MprisService::MprisService(AppModel& model, std::function<void()> raise, std::function<void()> quit,
                           QDBusConnection bus)
    : bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    // The adaptors become children of this object, which deletes them. They must exist before
    // registerObject exports them.
    new MprisRoot(this, std::move(raise), std::move(quit));
    new MprisPlayer(this, model, [this](const QVariantMap& changed) {
        sendPropertiesChanged(QString::fromLatin1(MprisPlayer::kInterface), changed);
    });
    const QString path = QString::fromLatin1(kPath);
    // The object is registered before the name, so a client that sees the name appear finds the
    // object in place.
    if (!bus_.registerObject(path, this, QDBusConnection::ExportAdaptors)) return;
    const QString preferred = QString::fromLatin1(kService);
    // If the plain name is taken, the process id makes a distinct one: process 4321 tries the
    // suffix ".instance4321".
    for (const QString& name : {preferred, preferred + QStringLiteral(".instance%1").arg(getpid())}) {
        if (bus_.registerService(name)) {
            serviceName_ = name;
            return;
        }
    }
    bus_.unregisterObject(path);
}

MprisService::~MprisService() {
    if (serviceName_.isEmpty()) return;
    bus_.unregisterService(serviceName_);
    bus_.unregisterObject(QString::fromLatin1(kPath));
}

void MprisService::sendPropertiesChanged(const QString& interface, const QVariantMap& changed) {
    if (serviceName_.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The last argument lists properties that changed without a value; it is empty because
    // `changed` carries the new values.
    signal << interface << changed << QStringList();
    bus_.send(signal);
}

}  // namespace corvatune
