#pragma once

#include <memory>

#include "music/Conductor.h"
#include "sensing/PrometheusPoller.h"

namespace corvatune {

/// The two places the music's figures come from, as the conductor takes them.
/// Thread-safety: any thread; what they return is then the conductor's.

/// This computer: the live system monitor with the detected core roles.
Conductor::Source thisComputersFigures();

/// A fleet: `poller`'s latest figures, one voice per machine or group, with the roles of the
/// fleet's topology (the machines with the most CPUs are performance).
Conductor::Source fleetFigures(const std::shared_ptr<PrometheusPoller>& poller);

}  // namespace corvatune
