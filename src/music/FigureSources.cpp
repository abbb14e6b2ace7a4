/*
 * Bundles a figure source, core roles and a function giving roles for a core count, once for the
 * local machine and once for a polled fleet.
 */
#include "music/FigureSources.h"

#include "sensing/CoreRoles.h"
#include "sensing/CoreTopology.h"
#include "sensing/SystemMonitor.h"

namespace corvatune {

Conductor::Source thisComputersFigures() {
    return {std::make_unique<SystemMonitor>(), CoreRoles::detected(), [](std::size_t count) {
                return CoreRoles(CoreTopology::allPerformance(static_cast<int>(count)));
            }};
}

Conductor::Source fleetFigures(const std::shared_ptr<PrometheusPoller>& poller) {
    return {std::make_unique<PrometheusSource>(poller), CoreRoles(), [poller](std::size_t count) {
                const CoreTopology topology = poller->status().topology;
                // The topology is used only when it has exactly `count` kinds; otherwise every
                // entry counts as performance.
                if (topology.kinds.size() == count) return CoreRoles(topology);
                return CoreRoles(CoreTopology::allPerformance(static_cast<int>(count)));
            }};
}

}  // namespace corvatune
