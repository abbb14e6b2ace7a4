#pragma once

#include <optional>
#include <set>

#include "music/Instrument.h"
#include "music/Scale.h"

namespace corvatune {

/// The user's settings the sequencer plays with: everything besides the machine's figures that
/// decides which notes a step plays. A plain value record; any thread.
struct MusicSettings {
    int rootPC = 9;
    Scale scale = Scale::minorPent;
    double sensitivity = 1.5;
    std::optional<double> manualBPM;  ///< none = the tempo follows the load
    bool idleFade = true;
    std::set<Instrument> muted;

    friend bool operator==(const MusicSettings&, const MusicSettings&) = default;
};

}  // namespace corvatune
