#pragma once

#include <QDBusConnection>
#include <QObject>

namespace corvatune::testing {

/// Stands in for UPower on a private system bus: the `OnBattery` property of
/// org.freedesktop.UPower at /org/freedesktop/UPower, announced with PropertiesChanged as UPower
/// does. Besides `setOnBattery`, any client may set the property over the bus (the real UPower
/// refuses), so a test can switch the power source with dbus-send.
/// Threads: main thread only.
class FakeUPower : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower")
    Q_PROPERTY(bool OnBattery READ onBattery WRITE setOnBattery)
public:
    /// How a change is announced: with the new value, or as invalidated (the client asks again).
    enum class Announce { value, invalidation };

    explicit FakeUPower(QDBusConnection bus, bool onBattery = false);
    /// Leaves the bus, as UPower does when it stops.
    ~FakeUPower() override;

    /// Puts the object on the bus, then takes the name (a client that sees the name calls at
    /// once). False when either fails.
    bool serve();

    bool onBattery() const { return onBattery_; }
    void setOnBattery(bool onBattery) { setOnBattery(onBattery, Announce::value); }
    void setOnBattery(bool onBattery, Announce announce);

private:
    QDBusConnection bus_;
    bool onBattery_;
    bool serving_ = false;
};

}  // namespace corvatune::testing
