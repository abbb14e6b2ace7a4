#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>
#include <functional>

namespace corvatune {

class AppModel;

/// The MPRIS player interface (org.mpris.MediaPlayer2.Player) on the model: the transport,
/// the volume (the model's own, so it is persisted) and what plays, one endless "Live Mix"
/// whose album is its key and scale. Nothing to skip to and nothing to seek in.
///
/// The model knows playing and paused only; "Stopped" is shown from the start until something
/// plays, and again after Stop.
///
/// Every change of a property is handed to `announce` (the properties and their new values), for
/// the owner to send as PropertiesChanged. Threads: main thread; Qt D-Bus calls the slots there.
class MprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ cannot)
    Q_PROPERTY(bool CanGoPrevious READ cannot)
    Q_PROPERTY(bool CanPlay READ can)
    Q_PROPERTY(bool CanPause READ can)
    Q_PROPERTY(bool CanSeek READ cannot)
    Q_PROPERTY(bool CanControl READ can)

public:
    static constexpr const char* kInterface = "org.mpris.MediaPlayer2.Player";
    static constexpr const char* kTrackId = "/org/corvatune/Corvatune/LiveMix";

    using Announce = std::function<void(const QVariantMap& changed)>;

    MprisPlayer(QObject* exported, AppModel& model, Announce announce);

    QString playbackStatus() const;
    double rate() const { return 1.0; }
    void setRate(double) {}  // the music keeps its own tempo
    QVariantMap metadata() const;
    double volume() const;
    /// Clamped to 0…1; anything that is not a number is ignored.
    void setVolume(double volume);
    qlonglong position() const { return 0; }
    bool can() const { return true; }
    bool cannot() const { return false; }

public slots:
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next() {}
    void Previous() {}
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath&, qlonglong) {}
    void OpenUri(const QString&) {}

signals:
    void Seeked(qlonglong position);

private:
    /// Plays or pauses the model; `stopped` says whether a pause shows as "Stopped".
    void transport(bool play, bool stopped);

    AppModel& model_;
    Announce announce_;
    bool stopped_ = true;
};

}  // namespace corvatune
