#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

#include "sensing/StressLevel.h"

namespace corvatune {

/// What the player bar shows, as pure functions of the model and the frame's snapshot.
/// Any thread.

/// "Bar 4" for the zero-based bar 3 while playing; an em dash while stopped.
QString barCounterText(bool isPlaying, std::int64_t bar);

/// How much of the bar has played: 1/16 on its first sixteenth up to 1 on its last; 0 stopped.
double barProgress(bool isPlaying, std::int64_t step);

/// The tempo playing ("97 BPM", rounded half away from zero) while a step has reported one;
/// otherwise "Auto", or the manual tempo without its fraction ("96 BPM").
QString tempoLabelText(bool isPlaying, double bpm, bool autoBPM, double manualBPM);

/// The speaker symbol for a volume: slashed below 0.01, one wave below 0.5, two waves above.
QString speakerSymbolName(double volume);

/// A tap on the speaker mutes, or, when already silent, restores a comfortable 0.75.
double volumeAfterSpeakerTap(double volume);

/// The dot on the settings button: none with the stress test off and automatic tempo, the alarm
/// colour at maximum stress, the attention colour otherwise (half stress, or a fixed tempo).
std::optional<QColor> settingsStatusDotColor(StressLevel stress, bool autoBPM);

}  // namespace corvatune
