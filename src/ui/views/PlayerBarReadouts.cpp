/*
 * Turns playback, tempo, volume and stress values into the text, fraction, symbol or colour to
 * show. The functions keep no state, and stopped playback is tested before any frame value is
 * used.
 */
#include "ui/views/PlayerBarReadouts.h"

#include <cmath>

#include "ui/theme/Theme.h"

namespace corvatune {
namespace {

const QString kNoValue = QStringLiteral("\u2014");
// Shared by the symbol and the tap, so they agree on what counts as silent: 0.005 shows the slash,
// and a tap restores 0.75.
constexpr double kSilentVolume = 0.01;
constexpr double kLoudVolume = 0.5;
constexpr double kRestoredVolume = 0.75;
constexpr double kStepShare = 1.0 / 16.0;

}  // namespace

QString barCounterText(bool isPlaying, std::int64_t bar) {
    if (!isPlaying) return kNoValue;
    return QString::asprintf("Bar %lld", static_cast<long long>(bar + 1));
}

double barProgress(bool isPlaying, std::int64_t step) {
    if (!isPlaying) return 0.0;
    // Counts the current step as played: step 3 gives 4/16 = 0.25. Steps must be 0 to 15 to stay
    // within 1.
    return static_cast<double>(step + 1) * kStepShare;
}

QString tempoLabelText(bool isPlaying, double bpm, bool autoBPM, double manualBPM) {
    if (isPlaying && bpm > 0.0) return QString::asprintf("%lld BPM", std::llround(bpm));
    if (autoBPM) return QStringLiteral("Auto");
    return QString::asprintf("%lld BPM", static_cast<long long>(std::trunc(manualBPM)));
}

QString speakerSymbolName(double volume) {
    if (volume < kSilentVolume) return QStringLiteral("speaker.slash.fill");
    if (volume < kLoudVolume) return QStringLiteral("speaker.wave.1.fill");
    return QStringLiteral("speaker.wave.2.fill");
}

double volumeAfterSpeakerTap(double volume) { return volume < kSilentVolume ? kRestoredVolume : 0.0; }

std::optional<QColor> settingsStatusDotColor(StressLevel stress, bool autoBPM) {
    if (stress == StressLevel::off && autoBPM) return std::nullopt;
    if (stress == StressLevel::max) return Theme::bad;
    return Theme::warn;
}

}  // namespace corvatune
