#pragma once

#include <span>

#include "music/Instrument.h"

namespace corvatune {

/// Which instruments the sequencer shows as lanes, and where the sixteen step cells of a lane sit.
/// Pure functions; any thread.

/// Kick, hats and keys; with `showAllLanes` also the bass and the snare (kick, bass, snare, hats,
/// keys). The pad has no lane: the pad chip in the header stands for it.
std::span<const Instrument> visibleLanes(bool showAllLanes);

/// The lanes' height: `laneCount` rows of `rowHeight` with `rowGap` between them.
double laneBlockHeight(int laneCount, double rowHeight, double rowGap);

/// Sixteen cells across `width`, 4 apart, with 8 more after every fourth cell so the beats read
/// as groups.
struct StepColumns {
    static constexpr double kGap = 4.0;
    static constexpr double kBeatGap = 8.0;
    static constexpr int kSteps = 16;

    double cellWidth;

    static StepColumns forWidth(double width);
    /// Left edge of cell `step` (0…15).
    double x(int step) const;
};

}  // namespace corvatune
