// Core kinds from saved /sys trees, and the musical roles they give.

#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/LinuxSystemQueries.h"
#include "sensing/CoreRoles.h"
#include "sensing/CoreTopology.h"

namespace corvatune {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Kind = CoreTopology::Kind;
constexpr Kind P = Kind::performance;
constexpr Kind E = Kind::efficiency;

// Points the queries at a saved tree instead of the real root. The queries object ends with this
// call; the topology is returned by value.
CoreTopology detectFixture(const std::string& name) {
    LinuxSystemQueries queries(std::string(CORVATUNE_SENSING_FIXTURES) + "/topology/" + name);
    return CoreTopology::detect(queries);
}

TEST(CoreTopologyTest, DetectsKindsFromSavedMachines) {
    struct Case {
        const char* fixture;
        std::vector<Kind> kinds;
    };
    const Case cases[] = {
        {"arm-4e4p", {E, E, E, E, P, P, P, P}},
        {"intel-8p4e", {P, P, P, P, P, P, P, P, E, E, E, E}},  // equal capacities, hybrid lists
        {"arm-three-tier", {E, E, E, E, E, E, E, P}},          // only the largest capacity leads
        {"equal-capacity", {P, P, P, P}},
        {"partial-capacity", {P, P, P, P}},  // capacities of only some CPUs are not used
        {"nothing", {P, P, P, P, P, P}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        EXPECT_EQ(detectFixture(c.fixture).kinds, c.kinds);
    }
}

// The default topology has no cores, so both counts are 0 rather than a guessed machine.
TEST(CoreTopologyTest, CountsByKind) {
    const CoreTopology topology = detectFixture("intel-8p4e");
    EXPECT_EQ(topology.performanceCount(), 8);
    EXPECT_EQ(topology.efficiencyCount(), 4);
    EXPECT_EQ(CoreTopology{}.performanceCount(), 0);
    EXPECT_EQ(CoreTopology{}.efficiencyCount(), 0);
}

// Runs on whatever machine builds the tests, so it checks the number of kinds but not their
// values. Comparing addresses shows that current() hands out one shared object instead of
// detecting again on each call.
TEST(CoreTopologyTest, LiveMachineHasOneKindPerCpu) {
    const CoreTopology& topology = CoreTopology::current();
    LinuxSystemQueries queries;
    EXPECT_EQ(static_cast<int>(topology.kinds.size()), queries.logicalCpuCount());
    EXPECT_EQ(&topology, &CoreTopology::current());
}

TEST(CoreRolesTest, EfficiencyCoresDriveTheBassAndPerformanceCoresPlayKeys) {
    const CoreRoles roles(CoreTopology{{E, E, E, E, P, P, P, P}});
    EXPECT_THAT(roles.melodyCores, ElementsAre(4, 5, 6, 7));
    EXPECT_THAT(roles.bassCores, ElementsAre(0, 1, 2, 3));
    // The matcher needs a typed empty optional to compare with cores that play no key.
    const std::optional<int> none;
    EXPECT_THAT(roles.keyOfCore, ElementsAre(none, none, none, none, 0, 2, 5, 7));
}

// With no performance core to take the melody, the efficiency cores move over to it and none is
// left for the bass.
TEST(CoreRolesTest, AllEfficiencyCoresPlayKeys) {
    const CoreRoles roles(CoreTopology{{E, E, E, E}});
    EXPECT_THAT(roles.melodyCores, ElementsAre(0, 1, 2, 3));
    EXPECT_TRUE(roles.bassCores.empty());
    EXPECT_THAT(roles.keyOfCore, ElementsAre(0, 2, 5, 7));
}

TEST(CoreRolesTest, EmptyTopologyHasNoRoles) {
    const CoreRoles roles(CoreTopology{});
    EXPECT_TRUE(roles.melodyCores.empty());
    EXPECT_TRUE(roles.bassCores.empty());
    EXPECT_TRUE(roles.keyOfCore.empty());
}

TEST(CoreRolesTest, MelodyCoresSpreadOverTheEightKeys) {
    struct Case {
        int melodyCores;
        std::vector<int> keys;
    };
    // Up to eight cores, the keys match i * 7 / (n - 1) rounded, so the first core gets key 0 and
    // the last key 7: for three cores, 0, 3.5 and 7 give 0, 4 and 7. Beyond eight they match i * 8
    // / n rounded down, so neighbours share keys: for ten cores, core 1 gives 0.8 and shares key
    // 0.
    const Case cases[] = {
        {1, {0}},
        {2, {0, 7}},
        {3, {0, 4, 7}},
        {4, {0, 2, 5, 7}},
        {6, {0, 1, 3, 4, 6, 7}},
        {8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {10, {0, 0, 1, 2, 3, 4, 4, 5, 6, 7}},
        {12, {0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.melodyCores);
        const CoreRoles roles(CoreTopology::allPerformance(c.melodyCores));
        std::vector<int> keys;
        // These cores are all melody cores, so a missing key becomes -1 and shows up as a
        // mismatch.
        for (const auto& key : roles.keyOfCore) keys.push_back(key.value_or(-1));
        EXPECT_THAT(keys, ElementsAreArray(c.keys));
    }
}

// Index 7 has no load and is left out of the mean: (0.8 + 0.5) / 2 = 0.65, so the result is 0.28 +
// 0.4225 = 0.7025. A group without a usable member gives 0 instead of dividing by zero.
TEST(CoreRolesTest, GroupActivityBlendsTheBusiestMemberWithTheMean) {
    const std::vector<double> loads = {0.2, 0.8, 0.5};
    EXPECT_DOUBLE_EQ(CoreRoles::activity(loads, std::vector<int>{1, 2, 7}), 0.35 * 0.8 + 0.65 * 0.65);
    EXPECT_EQ(CoreRoles::activity(std::vector<double>{0.2}, std::vector<int>{}), 0);
    EXPECT_EQ(CoreRoles::activity(loads, std::vector<int>{9}), 0);
}

}  // namespace
}  // namespace corvatune
