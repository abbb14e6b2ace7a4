#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace corvatune {

struct CoreTopology;

/// The six instruments, in lane order (also the order of per-instrument arrays in the live state).
enum class Instrument : int { kick = 0, bass = 1, snare = 2, hat = 3, keys = 4, pad = 5 };

inline constexpr std::array<Instrument, 6> kAllInstruments = {
    Instrument::kick, Instrument::bass, Instrument::snare, Instrument::hat, Instrument::keys, Instrument::pad};

constexpr int rawValue(Instrument instrument) { return static_cast<int>(instrument); }

constexpr std::optional<Instrument> instrumentFromRaw(int raw) {
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<Instrument>(raw);
}

/// The text shown for the instrument in legends and lane labels.
constexpr std::string_view label(Instrument instrument) {
    constexpr std::array<std::string_view, 6> labels = {"Kick", "808", "Snare", "Hats", "Keys", "Pad"};
    return labels[static_cast<std::size_t>(rawValue(instrument))];
}

/// What drives the instrument, worded for the detected topology (`CoreTopology::current()`):
/// on a machine with both performance and efficiency cores the bass follows the efficiency cores
/// and the keys the performance cores. Thread-safety: any thread.
std::string_view driver(Instrument instrument);
/// The same text for a given topology.
std::string_view driver(Instrument instrument, const CoreTopology& topology);

}  // namespace corvatune
