#include "app/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>

#include "app/AppIdentity.h"

namespace corvatune {
namespace {

// A window still starting up answers once its event loop runs: a few seconds on a busy machine.
constexpr int kAnswerTimeoutMilliseconds = 5000;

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
    // Twice: a window that ends between our asking for the name and calling it leaves the name
    // free for this start to take.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::optional<Claim> held = holdTheName();
        if (held) return *held;
        const QDBusMessage reply = askTheHolderToActivate();
        if (reply.type() == QDBusMessage::ReplyMessage) return Claim::handedOver;
        const QDBusError::ErrorType why = QDBusError(reply).type();
        if (why != QDBusError::ServiceUnknown && why != QDBusError::UnknownObject) return Claim::failed;
    }
    return Claim::failed;
}

std::optional<SingleInstance::Claim> SingleInstance::holdTheName() {
    // The object comes first, so that whoever sees the name held can already call it.
    if (!bus_.registerObject(QString::fromLatin1(kPath), this, QDBusConnection::ExportScriptableSlots)) {
        return Claim::first;
    }
    if (bus_.registerService(QString::fromLatin1(kApplicationId))) {
        holdsName_ = true;
        return Claim::first;
    }
    bus_.unregisterObject(QString::fromLatin1(kPath));
    return std::nullopt;
}

QDBusMessage SingleInstance::askTheHolderToActivate() {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kApplicationId), QString::fromLatin1(kPath),
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Activate"));
    call << QVariantMap();
    return bus_.call(call, QDBus::Block, kAnswerTimeoutMilliseconds);
}

void SingleInstance::Activate(const QVariantMap& /*platformData*/) {
    if (activate_) activate_();
}

}  // namespace corvatune
