#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <fstream>
#include <memory>

namespace corvatune::testing {

/// Stands in for logind on a private bus and plays one night: once a client holds a sleep
/// inhibitor it announces the sleep, waits for the inhibitor to be released, announces the
/// wake, and ends once a new inhibitor is taken. Every step is written to a log, one per line:
/// "inhibit WHAT WHO WHY MODE", "sleep", "released", "wake".
/// Threads: main thread of the helper process.
class FakeLogindManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit FakeLogindManager(QString logPath);

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode);

signals:
    void PrepareForSleep(bool start);

private:
    void note(const QString& line);
    void watchRelease(int readEnd);

    std::ofstream log_;
    int inhibitCount_ = 0;
    std::unique_ptr<QSocketNotifier> release_;
};

/// The helper process: serves `FakeLogindManager` on the bus at `address` until the night is
/// over (or 20 s have passed). Returns the exit status.
int runFakeLogind(const QString& address, const QString& logPath);

/// The flag that makes the test binary run `runFakeLogind(address, logPath)`.
inline constexpr const char* kFakeLogindFlag = "--fake-logind";

}  // namespace corvatune::testing
