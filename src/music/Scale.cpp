/*
 * Maps each scale to its display name and its semitone steps, and finds a scale from a name by
 * comparing it with each display name in turn. Both directions use the same switch, so they cannot
 * drift apart.
 */
#include "music/Scale.h"

namespace corvatune {
namespace {

constexpr std::array<int, 5> kMinorPentatonic = {0, 3, 5, 7, 10};
constexpr std::array<int, 7> kNaturalMinor = {0, 2, 3, 5, 7, 8, 10};
constexpr std::array<int, 7> kDorian = {0, 2, 3, 5, 7, 9, 10};
constexpr std::array<int, 7> kPhrygian = {0, 1, 3, 5, 7, 8, 10};

}  // namespace

std::string_view displayName(Scale scale) {
    switch (scale) {
        case Scale::minorPent:
            return "Minor Pentatonic";
        case Scale::naturalMinor:
            return "Natural Minor";
        case Scale::dorian:
            return "Dorian";
        case Scale::phrygian:
            return "Phrygian";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

std::optional<Scale> scaleFromDisplayName(std::string_view name) {
    for (const Scale scale : kAllScales) {
        if (displayName(scale) == name) return scale;
    }
    return std::nullopt;
}

std::span<const int> intervals(Scale scale) {
    switch (scale) {
        case Scale::minorPent:
            // The span views a constant that lives as long as the program, so it does not dangle.
            return kMinorPentatonic;
        case Scale::naturalMinor:
            return kNaturalMinor;
        case Scale::dorian:
            return kDorian;
        case Scale::phrygian:
            return kPhrygian;
    }
    return {};
}

}  // namespace corvatune
