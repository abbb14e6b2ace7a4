// The lane labels' words for what drives each instrument, on the machine's core kinds.

#include <gtest/gtest.h>

#include "sensing/CoreTopology.h"
#include "ui/views/InstrumentDriver.h"

namespace corvatune {
namespace {

TEST(InstrumentDriver, DriversFollowTheTopology) {
    using Kind = CoreTopology::Kind;
    const CoreTopology mixed{{Kind::efficiency, Kind::performance}};
    const CoreTopology uniform = CoreTopology::allPerformance(4);
    const CoreTopology onlyEfficiency{{Kind::efficiency, Kind::efficiency}};
    EXPECT_EQ(driver(Instrument::bass, mixed), "E-cores");
    EXPECT_EQ(driver(Instrument::keys, mixed), "P-cores");
    for (const CoreTopology* topology : {&uniform, &onlyEfficiency}) {
        EXPECT_EQ(driver(Instrument::bass, *topology), "CPU load");
        EXPECT_EQ(driver(Instrument::keys, *topology), "CPU cores");
    }
    EXPECT_EQ(driver(Instrument::kick, mixed), "CPU load");
    EXPECT_EQ(driver(Instrument::hat, mixed), "Memory");
    EXPECT_EQ(driver(Instrument::pad, mixed), "System");
    EXPECT_EQ(driver(Instrument::snare), "Memory");  // the live machine's topology
}

}  // namespace
}  // namespace corvatune
