/*
 * Translates between media-player calls on D-Bus and the application's model. Calls change the
 * model, and the model's own signals come back here to be announced, so a change made elsewhere in
 * the program reaches listeners by the same path. Only the difference between Paused and Stopped
 * lives here, in stopped_, and transport announces that change itself.
 */
#include "app/MprisPlayer.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <string>

#include "model/AppModel.h"
#include "music/Music.h"

namespace corvatune {

MprisPlayer::MprisPlayer(QObject* exported, AppModel& model, Announce announce)
    : QDBusAbstractAdaptor(exported), model_(model), announce_(std::move(announce)) {
    connect(&model_.session(), &EngineSession::isPlayingChanged, this, [this](bool playing) {
        // Playback may also be started without a D-Bus call; clearing the flag here makes a later
        // pause show as Paused.
        if (playing) stopped_ = false;
        announce_({{QStringLiteral("PlaybackStatus"), playbackStatus()}});
    });
    connect(&model_.music(), &MusicControls::volumeChanged, this,
            [this](double volume) { announce_({{QStringLiteral("Volume"), volume}}); });
    // Root and scale both appear in the album text, so a change of either sends the whole metadata
    // map again.
    const auto keyChanged = [this] { announce_({{QStringLiteral("Metadata"), metadata()}}); };
    connect(&model_.music(), &MusicControls::rootPCChanged, this, keyChanged);
    connect(&model_.music(), &MusicControls::scaleChanged, this, keyChanged);
}

QString MprisPlayer::playbackStatus() const {
    if (model_.session().isPlaying()) return QStringLiteral("Playing");
    return stopped_ ? QStringLiteral("Stopped") : QStringLiteral("Paused");
}

QVariantMap MprisPlayer::metadata() const {
    // The root is used as an index into noteNames and must stay within it.
    const auto root = static_cast<std::size_t>(model_.music().rootPC());
    const std::string album =
        std::string(Music::noteNames[root]) + " \u00B7 " + std::string(displayName(model_.music().scale()));
    return {
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kTrackId)))},
        {QStringLiteral("xesam:title"), QStringLiteral("Live Mix")},
        {QStringLiteral("xesam:album"), QString::fromStdString(album)},
        {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("Corvatune")}},
    };
}

double MprisPlayer::volume() const { return model_.music().volume(); }

void MprisPlayer::setVolume(double volume) {
    // std::clamp would pass NaN on, so it is turned away first; infinities are ignored too, not
    // clamped.
    if (!std::isfinite(volume)) return;
    model_.music().setVolume(std::clamp(volume, 0.0, 1.0));
}

void MprisPlayer::Play() { transport(true, false); }

// Pausing a player that is already stopped leaves it Stopped; pausing while it plays gives Paused.
void MprisPlayer::Pause() { transport(false, !model_.session().isPlaying() && stopped_); }

void MprisPlayer::PlayPause() { transport(!model_.session().isPlaying(), false); }

void MprisPlayer::Stop() { transport(false, true); }

void MprisPlayer::transport(bool play, bool stopped) {
    const QString before = playbackStatus();
    // Must be set before togglePlayback, whose signal handler reads it to build the announced
    // status.
    stopped_ = stopped;
    if (play != model_.session().isPlaying()) {
        model_.session().togglePlayback();  // announced by the model's own signal
    } else if (playbackStatus() != before) {
        // Reached when the model does not change but the shown status does, as with Stop while
        // paused. A repeated Play changes neither and announces nothing.
        announce_({{QStringLiteral("PlaybackStatus"), playbackStatus()}});
    }
}

}  // namespace corvatune
