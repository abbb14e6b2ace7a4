#pragma once

#include <QColor>
#include <array>

#include "music/Instrument.h"
#include "ui/theme/Theme.h"

namespace corvatune {

/// The theme colour of each instrument's lane, by raw value: one row per row of kInstruments.
inline constexpr auto kInstrumentColors =
    std::to_array<QColor>({Theme::kick, Theme::bass, Theme::snare, Theme::hat, Theme::keys, Theme::pad});
static_assert(kInstrumentColors.size() == kInstrumentCount, "a colour for every instrument");

/// The theme colour named after the instrument. Pure function; any thread.
constexpr QColor instrumentColor(Instrument instrument) {
    return kInstrumentColors[static_cast<std::size_t>(rawValue(instrument))];
}

}  // namespace corvatune
