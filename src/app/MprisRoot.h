#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>
#include <functional>

namespace corvatune {

/// The MPRIS root interface (org.mpris.MediaPlayer2) of the object MprisService exports: the
/// player's name and desktop entry, and Raise and Quit handed to the shell that created it.
/// Threads: main thread; Qt D-Bus calls the slots there.
class MprisRoot : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    /// `raise` empty: there is no window to raise (CanRaise is false).
    MprisRoot(QObject* exported, std::function<void()> raise, std::function<void()> quit);

    bool canQuit() const { return true; }
    bool canRaise() const { return static_cast<bool>(raise_); }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise();
    void Quit();

private:
    std::function<void()> raise_;
    std::function<void()> quit_;
};

}  // namespace corvatune
