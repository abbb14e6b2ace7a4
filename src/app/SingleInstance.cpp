#include "app/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "app/AppIdentity.h"

namespace corvatune {
namespace {

constexpr int kAnswerTimeoutMilliseconds = 1000;

}  // namespace

SingleInstance::SingleInstance(QDBusConnection bus) : bus_(std::move(bus)) {}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release() {
    if (!holdsName_) return;
    holdsName_ = false;
    bus_.unregisterService(QString::fromLatin1(kApplicationId));
    bus_.unregisterObject(QString::fromLatin1(kPath));
}

SingleInstance::Claim SingleInstance::claim() {
    if (!bus_.isConnected()) return Claim::first;
    const QString name = QString::fromLatin1(kApplicationId);
    // The object comes first, so that whoever sees the name held can already call it.
    if (!bus_.registerObject(QString::fromLatin1(kPath), this, QDBusConnection::ExportScriptableSlots)) {
        return Claim::first;
    }
    if (bus_.registerService(name)) {
        holdsName_ = true;
        return Claim::first;
    }
    bus_.unregisterObject(QString::fromLatin1(kPath));
    QDBusMessage call = QDBusMessage::createMethodCall(name, QString::fromLatin1(kPath),
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Activate"));
    call << QVariantMap();
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kAnswerTimeoutMilliseconds);
    return reply.type() == QDBusMessage::ReplyMessage ? Claim::handedOver : Claim::failed;
}

void SingleInstance::Activate(const QVariantMap& /*platformData*/) {
    if (activate_) activate_();
}

}  // namespace corvatune
