#include "app/SleepWatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace corvatune {

SleepWatcher::SleepWatcher(std::function<void()> willSleep, std::function<void()> didWake, QDBusConnection bus,
                           QObject* parent)
    : QObject(parent), willSleep_(std::move(willSleep)), didWake_(std::move(didWake)), bus_(std::move(bus)) {
    if (!bus_.isConnected()) return;
    watching_ = bus_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                             QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    if (watching_) takeInhibitor();
}

SleepWatcher::~SleepWatcher() {
    if (watching_) {
        bus_.disconnect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                        QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    }
}

void SleepWatcher::takeInhibitor() {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Corvatune") << QStringLiteral("Fade the music out before sleep")
         << QStringLiteral("delay");
    // Asynchronous: a slow or absent logind must never hold up the main thread.
    const quint64 generation = ++requestGeneration_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* watcher) {
        QDBusUnixFileDescriptor lock;
        {
            const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
            if (!reply.isError()) lock = reply.value();
        }
        // The reply holds a copy of the descriptor: drop it now, so that releasing `inhibitor_`
        // really releases the lock.
        *static_cast<QDBusPendingCall*>(watcher) = QDBusPendingCall::fromCompletedCall(QDBusMessage());
        watcher->deleteLater();
        if (!lock.isValid() || generation != requestGeneration_ || sleeping_) return;
        inhibitor_ = lock;
        emit inhibitorTaken();
    });
}

void SleepWatcher::prepareForSleep(bool sleeping) {
    if (sleeping == sleeping_) return;
    sleeping_ = sleeping;
    if (sleeping) {
        ++requestGeneration_;  // an inhibitor still on its way is not wanted now
        if (willSleep_) willSleep_();
        inhibitor_ = QDBusUnixFileDescriptor();  // closes our copy: logind may go on
    } else {
        if (didWake_) didWake_();
        takeInhibitor();
    }
}

}  // namespace corvatune
