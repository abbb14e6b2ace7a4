// Swapping where the figures come from while the music plays (this computer for a fleet and
// back): the next steps play the new figures, with roles made for them.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "ConductorRig.h"

using namespace corvatune;
using namespace corvatune::testing;

namespace {

// Serves fixed figures and says when it is let go.
class FixedFigures final : public MetricsSource {
public:
    FixedFigures(SystemMetrics figures, std::shared_ptr<bool> released)
        : figures_(std::move(figures)), released_(std::move(released)) {}
    ~FixedFigures() override { *released_ = true; }
    void sampleCPU(SystemMetrics& m) override { copyCpuFigures(figures_, m); }
    void sampleMemory(SystemMetrics& m) override { copyMemoryFigures(figures_, m); }

private:
    SystemMetrics figures_;
    std::shared_ptr<bool> released_;
};

SystemMetrics coresWithOneBusy(std::size_t count, std::optional<std::size_t> busy) {
    SystemMetrics m;
    m.cores.assign(count, 0.0);
    if (busy) {
        m.cores[*busy] = 0.6;
        m.cpu = 0.6 / static_cast<double>(count);
    }
    return m;
}

std::size_t keyHitsFrom(const std::vector<ScheduledHit>& hits, std::size_t first) {
    std::size_t count = 0;
    for (std::size_t i = first; i < hits.size(); ++i) count += hits[i].voice == Voice::keys ? 1 : 0;
    return count;
}

}  // namespace

TEST(ConductorSource, ASwappedSourceDrivesTheFollowingStepsWithRolesForItsVoices) {
    ConductorRig rig(8);
    rig.conductor->setManualBPM(78.0);
    rig.conductor->setIdleFade(false);
    rig.play(true);
    rig.run(5.0);
    ASSERT_EQ(keyHitsFrom(rig.synth.hits, 0), 0u) << "quiet cores play no melody";

    // A fleet of as many machines as there were cores, the seventh busy: its roles are its own,
    // made for its eight voices, not the cores'.
    auto fleetReleased = std::make_shared<bool>(false);
    std::vector<std::size_t> rolesAskedFor;
    rig.conductor->useMetricsSource({std::make_unique<FixedFigures>(coresWithOneBusy(8, 6), fleetReleased), CoreRoles(),
                                     [&rolesAskedFor](std::size_t count) {
                                         rolesAskedFor.push_back(count);
                                         return CoreRoles(CoreTopology::allPerformance(static_cast<int>(count)));
                                     }});
    std::size_t before = rig.synth.hits.size();
    rig.run(40.0);
    EXPECT_EQ(rolesAskedFor, std::vector<std::size_t>{8});
    EXPECT_GT(keyHitsFrom(rig.synth.hits, before), 5u);
    EXPECT_EQ(rig.live.readFrame(rig.timeline.clock().now()).metrics.cores.size(), 8u);

    // Back to four quiet cores: their detected roles, no melody, and the fleet's source let go.
    auto localReleased = std::make_shared<bool>(false);
    rig.conductor->useMetricsSource(
        {std::make_unique<FixedFigures>(coresWithOneBusy(4, std::nullopt), localReleased),
         CoreRoles(CoreTopology::allPerformance(4)), [](std::size_t) -> CoreRoles {
             ADD_FAILURE() << "four cores have their detected roles";
             return {};
         }});
    rig.run(1.0);
    EXPECT_TRUE(*fleetReleased);
    before = rig.synth.hits.size();
    rig.run(20.0);
    EXPECT_EQ(keyHitsFrom(rig.synth.hits, before), 0u);
    EXPECT_EQ(rig.live.readFrame(rig.timeline.clock().now()).metrics.cores.size(), 4u);
    EXPECT_FALSE(*localReleased);
}
