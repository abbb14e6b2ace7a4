/*
 * Holds one battery flag and publishes it as a D-Bus property of an exported QObject. A test's
 * call and a client's property write both end in the same setter, which stores the value and,
 * while serving, signals the change.
 */
#include "support/FakeUPower.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>
#include <QVariantMap>

namespace corvatune::testing {
namespace {

const QString kService = QStringLiteral("org.freedesktop.UPower");
const QString kPath = QStringLiteral("/org/freedesktop/UPower");

}  // namespace

FakeUPower::FakeUPower(QDBusConnection bus, bool onBattery) : bus_(std::move(bus)), onBattery_(onBattery) {}

FakeUPower::~FakeUPower() {
    if (!serving_) return;
    bus_.unregisterService(kService);
    bus_.unregisterObject(kPath);
}

bool FakeUPower::serve() {
    if (!bus_.registerObject(kPath, this, QDBusConnection::ExportAllProperties)) return false;
    serving_ = bus_.registerService(kService);
    // Without the name the object is taken off again, so a failed serve() leaves nothing
    // registered.
    if (!serving_) bus_.unregisterObject(kPath);
    return serving_;
}

void FakeUPower::setOnBattery(bool onBattery, Announce announce) {
    // Setting the present value again sends no signal; a change before serve() is only stored.
    if (onBattery == onBattery_) return;
    onBattery_ = onBattery;
    if (!serving_) return;
    QDBusMessage changed = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("PropertiesChanged"));
    QVariantMap values;
    QStringList invalidated;
    if (announce == Announce::value) {
        values.insert(QStringLiteral("OnBattery"), onBattery);
    } else {
        invalidated << QStringLiteral("OnBattery");
    }
    changed << kService << values << invalidated;
    bus_.send(changed);
}

}  // namespace corvatune::testing
