#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <functional>

namespace corvatune {

/// Follows the machine's sleep and wake through logind on the system bus. While the machine is
/// awake it holds a "delay" sleep inhibitor, so that when logind announces the sleep
/// (`PrepareForSleep(true)`) the music can stop before the machine goes down: `willSleep` runs
/// first, and only when it has returned is the inhibitor released. On `PrepareForSleep(false)`
/// `didWake` runs and a new inhibitor is taken.
///
/// Without a system bus (or without logind on it) nothing happens, silently.
///
/// Threads: main thread only; the callbacks run on it. `willSleep` may block briefly (logind
/// waits up to its InhibitDelayMaxSec, five seconds by default).
class SleepWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.login1";
    static constexpr const char* kPath = "/org/freedesktop/login1";
    static constexpr const char* kInterface = "org.freedesktop.login1.Manager";

    SleepWatcher(std::function<void()> willSleep, std::function<void()> didWake,
                 QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);
    ~SleepWatcher() override;

    /// Subscribed to logind's announcements (a bus was there).
    bool isWatching() const { return watching_; }
    /// A sleep inhibitor is held right now.
    bool holdsInhibitor() const { return inhibitor_.isValid(); }

signals:
    /// A new inhibitor is held (after start-up or a wake).
    void inhibitorTaken();

private slots:
    void prepareForSleep(bool sleeping);

private:
    void takeInhibitor();

    std::function<void()> willSleep_;
    std::function<void()> didWake_;
    QDBusConnection bus_;
    QDBusUnixFileDescriptor inhibitor_;
    bool watching_ = false;
    bool sleeping_ = false;
    /// Counts inhibitor requests, so that a reply arriving after a sleep began is dropped.
    quint64 requestGeneration_ = 0;
};

}  // namespace corvatune
