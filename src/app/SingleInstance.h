#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace corvatune {

/// Keeps the player window to one per session: the first window holds the application id as a
/// name on the session bus and answers org.freedesktop.Application.Activate on
/// /org/corvatune/Corvatune; a window started while that name is held asks the first to come to
/// the front instead of playing a second beat. Without a session bus every start plays.
///
/// Threads: main thread only; Activate arrives there.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    static constexpr const char* kPath = "/org/corvatune/Corvatune";

    enum class Claim {
        first,      ///< this process holds the name (or there is no bus): go on
        handedOver, ///< the running window was asked to come to the front: end, successfully
        failed,     ///< the running window did not answer
    };

    explicit SingleInstance(QDBusConnection bus = QDBusConnection::sessionBus());
    ~SingleInstance() override;

    /// Takes the name, or hands over to the process holding it (waiting at most a few seconds for
    /// its answer).
    Claim claim();
    /// Gives the name up (the window is closing: a new start should open a window of its own).
    void release();
    /// What Activate does in the first window.
    void setActivate(std::function<void()> activate) { activate_ = std::move(activate); }

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);

private:
    /// `first` once the name is ours (or cannot be offered at all); nothing while another holds it.
    std::optional<Claim> holdTheName();
    QDBusMessage askTheHolderToActivate();

    QDBusConnection bus_;
    bool holdsName_ = false;
    std::function<void()> activate_;
};

}  // namespace corvatune
