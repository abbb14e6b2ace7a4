#pragma once

#include <QColor>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "music/LiveSnapshot.h"
#include "music/Scale.h"

namespace corvatune {

struct CoreRoles;

/// The texts and legend styling the full and mini players derive from the model and the frame.
/// Pure functions; any thread (QString and QColor values only).

/// The tempo figure: the bpm rounded to the nearest whole number (halves away from zero) while
/// playing with a known tempo, otherwise an em dash.
QString tempoFigure(bool isPlaying, double bpm);

/// A 0…1 fraction as a whole percentage, "50%"; values outside the range are shown as they are.
QString percentFigure(double fraction);

/// "C♯ · Dorian · generated from your computer"; a root outside 0…11 is reduced into it.
/// `fleet`: empty for this computer, else what to say of the fleet ("generated from N machines",
/// or the server's failure).
QString heroSubtitle(std::int64_t rootPC, Scale scale, const QString& fleet = {});

/// The status line of the player bar and the mini player: paused, idle, or the key and chord
/// that play. `rootPC` is 0…11.
std::string nowPlayingStatus(bool isPlaying, std::int64_t rootPC, const LiveSnapshot& snap);

/// One label per CPU core of the core map: note name and octave of its melody key, or empty.
/// `machineRoles` are the roles of the machine (or fleet) the music comes from; a `count` other
/// than its number of cores labels `count` cores that all play the melody.
std::vector<std::string> coreNoteNames(const CoreRoles& machineRoles, std::int64_t rootPC, Scale scale,
                                       std::size_t count);

/// How one instrument's legend entry shows: the dot's opacity and the label's colour.
struct LegendEntryStyle {
    double dotOpacity = 0;
    QColor labelColor;
};

/// Muted: a faint dot and a dimmed label. Otherwise the dot brightens with the flash (clamped to
/// at most 1) and the label turns bright once the flash passes 0.15.
LegendEntryStyle legendEntryStyle(bool muted, double flash);

/// The two hints of the hero card, fully shown (1) or hidden (0).
struct HintOpacities {
    double play = 0;  ///< "Press Space to drop the beat"
    double idle = 0;  ///< the idle explanation
};

HintOpacities hintOpacities(bool isPlaying, bool idle);

/// The help text of the mini player's keep-on-top pin; `windowSystemAllows` is false where the
/// window system lets no program keep itself on top.
QString keepOnTopHelp(bool miniOnTop, bool windowSystemAllows);

/// False where the window system lets no program keep itself on top (Wayland). Reads the running
/// application's platform: main thread, after the application exists.
bool windowSystemKeepsOnTop();

}  // namespace corvatune
