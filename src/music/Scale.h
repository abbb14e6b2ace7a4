#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace corvatune {

/// The four minor-flavoured scales. The display name is the raw value (persisted settings store it).
/// Thread-safety: plain values and pure functions, any thread.
enum class Scale { minorPent, naturalMinor, dorian, phrygian };

inline constexpr std::array<Scale, 4> kAllScales = {Scale::minorPent, Scale::naturalMinor, Scale::dorian,
                                                    Scale::phrygian};

/// "Minor Pentatonic", "Natural Minor", "Dorian", "Phrygian".
std::string_view displayName(Scale scale);

/// The scale whose display name equals `name` exactly, or nothing.
std::optional<Scale> scaleFromDisplayName(std::string_view name);

/// Semitones above the root, ascending, starting with 0.
std::span<const int> intervals(Scale scale);

}  // namespace corvatune
