/*
 * Pins the memory drive, the tempo glide and the load curve to worked values, including NaN and
 * out-of-range input, for which a finite result is expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "music/StepFigures.h"

using namespace corvatune;

TEST(StepFigures, MemoryDriveFollowsUseActivityAndPressure) {
    struct Case {
        double ramUsed;
        double activity;
        int pressure;
        double drive;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At 0.95 use, pressure 2 adds 0.15 to the drive of 0.7 and pressure 4 adds 0.3. A use of 1.5
    // gives no more than 0.95 does, and NaN counts as nothing.
    const Case cases[] = {
        {0.3, 0.0, 1, 0.0},   {0.95, 0.0, 1, 0.7}, {0.95, 0.0, 4, 1.0}, {0.95, 0.0, 2, 0.85},
        {0.0, 0.4, 1, 0.1},   {1.5, 0.0, 1, 0.7},  {nan, 0.0, 1, 0.0},  {0.3, nan, 1, 0.0},
    };
    for (const Case& c : cases) {
        SystemMetrics m;
        m.ramUsed = c.ramUsed;
        m.memActivity = c.activity;
        m.pressure = c.pressure;
        EXPECT_NEAR(memoryDrive(m), c.drive, 1e-12) << c.ramUsed << " " << c.activity << " " << c.pressure;
    }
}

TEST(StepFigures, TempoGlidesAndResets) {
    EXPECT_DOUBLE_EQ(nextTempo(78, 0, std::nullopt), 77.5);
    // Four tenths of the way to the given tempo: 78 + 0.4 × 42 = 94.8.
    EXPECT_DOUBLE_EQ(nextTempo(78, 0, 120.0), 94.8);
    double bpm = 78;
    for (int i = 0; i < 2000; ++i) bpm = nextTempo(bpm, 1, std::nullopt);
    EXPECT_NEAR(bpm, 148, 1e-9);
    EXPECT_EQ(nextTempo(78, 0, 1000.0), 78) << "outside 30–300 resets";
    EXPECT_EQ(nextTempo(78, std::numeric_limits<double>::quiet_NaN(), std::nullopt), 78);
}

TEST(StepFigures, ShapeClampsAndCurves) {
    // The gain applies before the curve: 0.2 × 1.5 = 0.3, while 0.9 × 1.5 = 1.35 is held at 1.
    EXPECT_DOUBLE_EQ(shapeLoad(0.2, 1.5), std::pow(0.3, 0.8));
    EXPECT_EQ(shapeLoad(0.9, 1.5), 1.0);
    EXPECT_EQ(shapeLoad(-1, 1.5), 0.0);
    EXPECT_EQ(shapeLoad(std::numeric_limits<double>::quiet_NaN(), 1.5), 0.0);
}
