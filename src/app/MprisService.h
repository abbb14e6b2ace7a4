#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>

namespace corvatune {

class AppModel;

/// Offers the model to the desktop's media controls (media keys, sound menus, playerctl) as an
/// MPRIS 2 player on the session bus: the object /org/mpris/MediaPlayer2 with the root and player
/// interfaces, under the name org.mpris.MediaPlayer2.corvatune, or
/// org.mpris.MediaPlayer2.corvatune.instance<PID> while another Corvatune holds that name.
///
/// Without a session bus it does nothing, silently, and the program goes on.
/// Threads: main thread only.
class MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.mpris.MediaPlayer2.corvatune";
    static constexpr const char* kPath = "/org/mpris/MediaPlayer2";

    /// `raise` brings the window to the front (empty without a window); `quit` ends the program
    /// the way its own Quit does.
    MprisService(AppModel& model, std::function<void()> raise, std::function<void()> quit,
                 QDBusConnection bus = QDBusConnection::sessionBus());
    ~MprisService() override;

    /// The bus name held, or empty when there is no bus.
    const QString& serviceName() const { return serviceName_; }

private:
    void sendPropertiesChanged(const QString& interface, const QVariantMap& changed);

    QDBusConnection bus_;
    QString serviceName_;
};

}  // namespace corvatune
