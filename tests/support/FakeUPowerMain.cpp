// The fake UPower as a process of its own, for tests that run the real program: on mains power
// until a client sets OnBattery (dbus-send … org.freedesktop.DBus.Properties.Set), serving the
// bus at the address given until it is stopped.
#include <QCoreApplication>

#include "support/FakeUPower.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    corvatune::testing::FakeUPower upower(
        QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("fake-upower")));
    if (!upower.serve()) return 3;
    return QCoreApplication::exec();
}
