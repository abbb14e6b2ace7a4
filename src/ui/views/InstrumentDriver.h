#pragma once

#include <string_view>

#include "music/Instrument.h"

namespace corvatune {

struct CoreTopology;

/// What drives the instrument, as its lane label says, worded for the detected topology
/// (`CoreTopology::current()`): on a machine with both performance and efficiency cores the bass
/// follows the efficiency cores and the keys the performance cores. Any thread.
std::string_view driver(Instrument instrument);
/// The same text for a given topology.
std::string_view driver(Instrument instrument, const CoreTopology& topology);

}  // namespace corvatune
