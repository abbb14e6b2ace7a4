/*
 * Wires a conductor to the rig's virtual queues, recording synth and scripted figures, collects
 * its transport reports, and on teardown runs the jobs already due while the members they use
 * still exist.
 */
#include "ConductorRig.h"

namespace corvatune::testing {
namespace {

CoreTopology topologyOf(std::size_t performance, std::size_t efficiency) {
    CoreTopology topology;
    // Efficiency cores come first: topologyOf(4, 2) makes kinds 0 and 1 efficiency and 2 to 5
    // performance.
    topology.kinds.assign(efficiency, CoreTopology::Kind::efficiency);
    topology.kinds.insert(topology.kinds.end(), performance, CoreTopology::Kind::performance);
    return topology;
}

}  // namespace

ConductorRig::ConductorRig(std::size_t performanceCores, std::size_t efficiencyCores, DispatchQueue* padQueue) {
    // The synth reads this clock when its engine starts and when it records a hit, so it must be
    // set before the conductor runs.
    synth.clock = &timeline.clock();
    figures.cores.assign(performanceCores + efficiencyCores, 0.0);
    conductor = Conductor::make(Conductor::Parts{
        .engine = synth,
        .live = live,
        .queue = timeline.makeQueue("conductor"),
        .postReport = [this](std::function<void()> job) { reportQueue->async(std::move(job)); },
        .background = padQueue != nullptr ? *padQueue : *background,
        .monitor = std::make_unique<ScriptedMetrics>(&figures, &script),
        .roles = CoreRoles(topologyOf(performanceCores, efficiencyCores)),
        .rolesForCount = [](std::size_t count) { return CoreRoles(CoreTopology::allPerformance(int(count))); },
    });
    conductor->setOnTransport([this](bool playing, std::int64_t command, std::optional<std::string> error) {
        reports.push_back({playing, command, std::move(error)});
    });
    conductor->start();
    timeline.runDue();
}

ConductorRig::~ConductorRig() {
    conductor.reset();
    timeline.runDue();
}

}  // namespace corvatune::testing
