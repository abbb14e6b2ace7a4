/*
 * Chooses the lanes on show and computes their total height and the horizontal place of each step
 * cell.
 */
#include "ui/views/SequencerLanes.h"

#include <algorithm>
#include <array>

namespace corvatune {
namespace {

constexpr std::array<Instrument, 3> kFewLanes = {Instrument::kick, Instrument::hat, Instrument::keys};
// Every instrument on the grid, in lane order.
constexpr std::array<Instrument, kGridInstrumentCount> kAllLanes = [] {
    std::array<Instrument, kGridInstrumentCount> lanes{};
    // Takes the leading entries of kAllInstruments, so the grid instruments must come first there,
    // in lane order.
    for (std::size_t i = 0; i < lanes.size(); ++i) lanes[i] = kAllInstruments[i];
    return lanes;
}();

// 15 gaps between the cells plus the three extra beat gaps.
constexpr double kGapsTotal = (StepColumns::kSteps - 1) * StepColumns::kGap + 3 * StepColumns::kBeatGap;

}  // namespace

std::span<const Instrument> visibleLanes(bool showAllLanes) {
    if (showAllLanes) return kAllLanes;
    return kFewLanes;
}

double laneBlockHeight(int laneCount, double rowHeight, double rowGap) {
    if (laneCount <= 0) return 0.0;
    // The last row has no gap under it: 3 lanes of 24 with gaps of 5 give 29 * 3 - 5 = 82.
    return (rowHeight + rowGap) * laneCount - rowGap;
}

// The gaps take 84, so a width of 404 leaves cells of 20; below 84 the cells shrink to 0, not to a
// negative width.
StepColumns StepColumns::forWidth(double width) { return {std::max((width - kGapsTotal) / kSteps, 0.0)}; }

// The integer division counts the beat gaps passed: with cells of 20, step 5 lies at 24 * 5 + 8 *
// 1 = 128.
double StepColumns::x(int step) const { return (cellWidth + kGap) * step + kBeatGap * (step / 4); }

}  // namespace corvatune
