#include "FakeLogind.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>

namespace corvatune::testing {

FakeLogindManager::FakeLogindManager(QString logPath) : log_(logPath.toStdString()) {}

void FakeLogindManager::note(const QString& line) { log_ << line.toStdString() << std::endl; }

QDBusUnixFileDescriptor FakeLogindManager::Inhibit(const QString& what, const QString& who, const QString& why,
                                                   const QString& mode) {
    note("inhibit " + what + " " + who + " " + why + " " + mode);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    const QDBusUnixFileDescriptor handed(ends[1]);  // keeps a copy of its own
    close(ends[1]);
    watchRelease(ends[0]);
    ++inhibitCount_;
    if (inhibitCount_ == 1) {
        QTimer::singleShot(100, this, [this] {
            note("sleep");
            emit PrepareForSleep(true);
        });
    } else {
        QTimer::singleShot(100, qApp, &QCoreApplication::quit);
    }
    return handed;
}

// The write end is gone from every process once the client released the lock: the read end
// then reports end of file.
void FakeLogindManager::watchRelease(int readEnd) {
    release_ = std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read);
    connect(release_.get(), &QSocketNotifier::activated, this, [this, readEnd] {
        char byte;
        if (read(readEnd, &byte, 1) > 0) return;
        release_->setEnabled(false);
        close(readEnd);
        note("released");
        QTimer::singleShot(100, this, [this] {
            note("wake");
            emit PrepareForSleep(false);
        });
    });
}

int runFakeLogind(const QString& address, const QString& logPath) {
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-logind"));
    if (!bus.isConnected()) return 3;
    // The object first, the name after it: a client that sees the name calls at once, and on a
    // slow machine a call between the two would find no object and never come again.
    FakeLogindManager manager(logPath);
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)) {
        return 4;
    }
    if (!bus.registerService(QStringLiteral("org.freedesktop.login1"))) return 3;
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(5); });
    return QCoreApplication::exec();
}

}  // namespace corvatune::testing
