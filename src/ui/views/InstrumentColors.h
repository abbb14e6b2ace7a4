#pragma once

#include <QColor>

#include "music/Instrument.h"
#include "ui/theme/Theme.h"

namespace corvatune {

/// The theme colour named after the instrument (kick, bass, snare, hat, keys, pad).
/// Pure function; any thread.
constexpr QColor instrumentColor(Instrument instrument) {
    switch (instrument) {
        case Instrument::kick:
            return Theme::kick;
        case Instrument::bass:
            return Theme::bass;
        case Instrument::snare:
            return Theme::snare;
        case Instrument::hat:
            return Theme::hat;
        case Instrument::keys:
            return Theme::keys;
        case Instrument::pad:
            return Theme::pad;
    }
    return Theme::text;
}

}  // namespace corvatune
