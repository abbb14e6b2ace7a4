/*
 * Formats model and snapshot values for the player views as text, opacities and colours. Apart
 * from windowSystemKeepsOnTop, which asks Qt for the platform, results depend only on the
 * arguments and fixed tables.
 */
#include "ui/views/PlayerTexts.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>

#include "music/Music.h"
#include "sensing/CoreRoles.h"
#include "sensing/CoreTopology.h"
#include "ui/theme/Theme.h"

namespace corvatune {

namespace {
const QString kEmDash = QStringLiteral("\u2014");

// A string_view need not end in a null character, so its length is passed along.
QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

QString tempoFigure(bool isPlaying, double bpm) {
    // Written as !(bpm > 0) so that NaN is caught as well as zero and negatives; isfinite then
    // rules out infinity before rounding.
    if (!isPlaying || !(bpm > 0) || !std::isfinite(bpm)) return kEmDash;
    return QString::number(static_cast<long long>(std::llround(bpm)));
}

QString percentFigure(double fraction) {
    if (!std::isfinite(fraction)) return QStringLiteral("0%");
    return QString::number(static_cast<long long>(std::llround(fraction * 100.0))) + QLatin1Char('%');
}

QString heroSubtitle(std::int64_t rootPC, Scale scale, const QString& fleet) {
    // The remainder of a negative number is negative in C++, so 12 is added before the second
    // modulo: -1 becomes 11.
    const auto index = static_cast<std::size_t>(((rootPC % 12) + 12) % 12);
    return fromView(Music::noteNames[index]) + QStringLiteral(" \u00B7 ") + fromView(displayName(scale)) +
           QStringLiteral(" \u00B7 ") + (fleet.isEmpty() ? QStringLiteral("generated from your computer") : fleet);
}

std::string nowPlayingStatus(bool isPlaying, std::int64_t rootPC, const LiveSnapshot& snap) {
    if (!isPlaying) return "Paused";
    if (snap.idle) return "Idle \u00B7 waiting for activity";
    // rootPC indexes the table without wrapping, so it must already be 0 to 11.
    return "Key of " + std::string(Music::noteNames[static_cast<std::size_t>(rootPC)]) + " \u00B7 " + snap.chord;
}

// Returns one entry per core. If count differs from the machine's, roles are derived for that many
// performance cores instead. A core without a usable key gets an empty name, which keeps the later
// names at their core's index.
std::vector<std::string> coreNoteNames(const CoreRoles& machineRoles, std::int64_t rootPC, Scale scale,
                                       std::size_t count) {
    const CoreRoles roles = count == machineRoles.keyOfCore.size()
                                ? machineRoles
                                : CoreRoles(CoreTopology::allPerformance(static_cast<int>(count)));
    const std::array<int, 8> keys = Music::melodyNotes(static_cast<int>(rootPC), scale);
    std::vector<std::string> names;
    names.reserve(roles.keyOfCore.size());
    for (const std::optional<int>& key : roles.keyOfCore) {
        if (!key || *key < 0 || *key >= static_cast<int>(keys.size())) {
            names.emplace_back();
            continue;
        }
        const int note = keys[static_cast<std::size_t>(*key)];
        // Note 69 takes name index 9 and octave 69 / 12 - 1 = 4.
        names.push_back(std::string(Music::noteNames[static_cast<std::size_t>(note % 12)]) +
                        std::to_string(note / 12 - 1));
    }
    return names;
}

LegendEntryStyle legendEntryStyle(bool muted, double flash) {
    if (muted) {
        QColor dimmed = Theme::text3;
        dimmed.setAlphaF(dimmed.alphaF() * 0.6f);
        return {0.15, dimmed};
    }
    // A flash of 0.5 gives opacity 0.25 + 0.375 = 0.625 and the bright text colour; a non-finite
    // flash counts as none.
    const double f = std::isfinite(flash) ? std::clamp(flash, 0.0, 1.0) : 0.0;
    return {0.25 + 0.75 * f, f > 0.15 ? Theme::text : Theme::text3};
}

// At most one hint shows: the first while stopped, the second while playing idle.
HintOpacities hintOpacities(bool isPlaying, bool idle) { return {isPlaying ? 0.0 : 1.0, isPlaying && idle ? 1.0 : 0.0}; }

QString keepOnTopHelp(bool miniOnTop, bool windowSystemAllows) {
    if (!windowSystemAllows) {
        return QStringLiteral("Keep on top is not available on Wayland: the desktop decides which window stays in front");
    }
    return miniOnTop ? QStringLiteral("Floating above other windows (click to stop)")
                     : QStringLiteral("Keep on top (Ctrl+Shift+T)");
}

bool windowSystemKeepsOnTop() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace corvatune
