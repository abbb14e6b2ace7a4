#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "audio/Sounds.h"

namespace corvatune {

/// Everything that is per instrument (lane), in one row. A new instrument is its enumerator (in
/// audio/Sounds.h) plus its row here, and in the views its colour in their table and its `driver()`:
/// per-instrument arrays are sized from this table, the colour table must have as many rows,
/// and `driver()` names every instrument, so the compiler reports one left out (-Wswitch).
struct InstrumentInfo {
    Instrument instrument;
    std::string_view label;      ///< shown in legends and lane labels
    std::string_view traceName;  ///< in traces; never changes once written
    double flashSeconds;         ///< how long its flash lingers in the views (decay time constant)
    bool onGrid;                 ///< has a row in the sequencer grid (rows come first, by raw value)
};

// The kick and the pad ring on, the hats are ticks.
inline constexpr std::array kInstruments = {
    InstrumentInfo{Instrument::kick, "Kick", "kick", 0.22, true},
    InstrumentInfo{Instrument::bass, "808", "bass", 0.16, true},
    InstrumentInfo{Instrument::snare, "Snare", "snare", 0.16, true},
    InstrumentInfo{Instrument::hat, "Hats", "hat", 0.07, true},
    InstrumentInfo{Instrument::keys, "Keys", "keys", 0.16, true},
    InstrumentInfo{Instrument::pad, "Pad", "pad", 0.6, false},
};
inline constexpr std::size_t kInstrumentCount = kInstruments.size();

constexpr int rawValue(Instrument instrument) { return static_cast<int>(instrument); }

namespace detail {
constexpr bool instrumentRowsInEnumOrder() {
    for (std::size_t i = 0; i < kInstrumentCount; ++i) {
        if (rawValue(kInstruments[i].instrument) != static_cast<int>(i)) return false;
    }
    return true;
}
constexpr std::size_t gridRowCount() {
    std::size_t rows = 0;
    while (rows < kInstrumentCount && kInstruments[rows].onGrid) ++rows;
    for (std::size_t i = rows; i < kInstrumentCount; ++i) {
        if (kInstruments[i].onGrid) return kInstrumentCount + 1;  // a grid row after one without
    }
    return rows;
}
}  // namespace detail
static_assert(detail::instrumentRowsInEnumOrder(), "kInstruments holds one row per Instrument, in enumerator order");
static_assert(detail::gridRowCount() <= kInstrumentCount, "the instruments on the grid come first");

/// Rows of the sequencer grid: the instruments on it, by raw value.
inline constexpr std::size_t kGridInstrumentCount = detail::gridRowCount();

inline constexpr std::array<Instrument, kInstrumentCount> kAllInstruments = [] {
    std::array<Instrument, kInstrumentCount> all{};
    for (std::size_t i = 0; i < kInstrumentCount; ++i) all[i] = kInstruments[i].instrument;
    return all;
}();

constexpr std::optional<Instrument> instrumentFromRaw(int raw) {
    if (raw < 0 || raw >= static_cast<int>(kInstrumentCount)) return std::nullopt;
    return static_cast<Instrument>(raw);
}

constexpr const InstrumentInfo& instrumentInfo(Instrument instrument) {
    return kInstruments[static_cast<std::size_t>(rawValue(instrument))];
}

/// The text shown for the instrument in legends and lane labels.
constexpr std::string_view label(Instrument instrument) { return instrumentInfo(instrument).label; }

}  // namespace corvatune
