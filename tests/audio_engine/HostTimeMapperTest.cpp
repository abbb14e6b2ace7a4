#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "audio/HostTimeMapper.h"

using namespace corvatune;

namespace {

constexpr double kRate = 44100.0;

/// A device whose clock runs `drift` fast against the host clock, asked for 512-frame blocks
/// with callback jitter; `reportsDelay` says whether each block carries its true output delay.
struct SimulatedDevice {
    double drift;
    double jitter;
    bool reportsDelay;
    /// Every this many blocks one reports a time 12 ms off (0: never), as loaded machines do.
    int lyingEvery = 0;
    double latency = 0.02;

    /// Host time at which stream frame `frame` is heard.
    double heardAt(double frame) const { return 5.0 + latency + frame / (kRate * (1.0 + drift)); }
};

struct Errors {
    double worst = 0.0;        // largest error, frames
    double worstAroundMean = 0.0;  // largest departure from the mean error: what moves onsets
};

/// Feeds `seconds` of blocks to the mapper and measures, in frames, the error of the frame it
/// names for host times within the next 0.15 s, over the last third of the run.
Errors mappingErrors(const SimulatedDevice& device, double seconds) {
    HostTimeMapper mapper;
    mapper.reset(kRate, device.latency);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> lateness(0.0, device.jitter);
    std::vector<double> errors;
    const auto blocks = static_cast<std::int64_t>(seconds * kRate / 512);
    for (std::int64_t b = 0; b < blocks; ++b) {
        const std::int64_t first = b * 512;
        // The block is asked for `latency` before its first frame is heard, give or take jitter.
        const double callbackTime = device.heardAt(static_cast<double>(first)) - device.latency + lateness(random);
        const bool lies = device.lyingEvery > 0 && b % device.lyingEvery == device.lyingEvery - 1;
        AudioRenderTime time{first, callbackTime,
                             device.reportsDelay ? device.heardAt(static_cast<double>(first)) - callbackTime + (lies ? 0.012 : 0.0)
                                                 : std::numeric_limits<double>::quiet_NaN()};
        mapper.observe(time);
        if (b < blocks * 2 / 3) continue;
        for (double ahead : {0.0, 0.07, 0.15}) {
            const double host = callbackTime + ahead;
            // The frame rendered at `host` is the one heard `latency` later.
            const double truth = (host + device.latency - 5.0 - device.latency) * kRate * (1.0 + device.drift);
            errors.push_back(mapper.frameAt(host) - truth);
        }
    }
    Errors result;
    double mean = 0.0;
    for (double e : errors) mean += e / static_cast<double>(errors.size());
    for (double e : errors) {
        result.worst = std::max(result.worst, std::fabs(e));
        result.worstAroundMean = std::max(result.worstAroundMean, std::fabs(e - mean));
    }
    return result;
}

TEST(HostTimeMapper, FollowsTheDeviceClockThroughDriftAndJitter) {
    struct Case {
        const char* what;
        SimulatedDevice device;
        double seconds;
        double worst;
        double worstAroundMean;
    };
    // The loop is narrow (see the mapper), so a device's own rate is fully learnt only after a
    // minute or so; the errors are measured over the last third of each run.
    // Without reported delays, late callbacks shift the whole fit by their mean lateness; that
    // constant offset moves every hit alike, only the variation would move one against another
    // (unfiltered, 1 ms of jitter alone would move hits by up to 44 frames).
    const Case cases[] = {
        {"exact callbacks", {0.0, 0.0, false}, 5.0, 1e-3, 1e-3},
        {"device 300 ppm fast, delays reported", {300e-6, 0.002, true}, 180.0, 0.5, 0.5},
        {"device 400 ppm slow, delays reported", {-400e-6, 0.002, true}, 180.0, 0.5, 0.5},
        {"device 250 ppm fast, 1 ms of jitter, no delays", {250e-6, 0.001, false}, 300.0, 44.1, 8.0},
        {"delays reported, one in 20 off by 12 ms", {300e-6, 0.002, true, 20}, 180.0, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        const Errors errors = mappingErrors(c.device, c.seconds);
        EXPECT_LT(errors.worst, c.worst) << c.what;
        EXPECT_LT(errors.worstAroundMean, c.worstAroundMean) << c.what;
    }
}

TEST(HostTimeMapper, AShiftThatPersistsIsFollowedAfterAFewBlocks) {
    // The device lost time for good (an overrun, a stall): every block from the shift on says so.
    const auto at = [](std::int64_t block, double shift) { return 1.0 + static_cast<double>(block) * 512 / kRate + shift; };
    for (double shift : {0.005, -0.004, 0.5}) {
        HostTimeMapper mapper;
        mapper.reset(kRate, 0.0);
        for (std::int64_t b = 0; b < 200; ++b) mapper.observe({b * 512, at(b, 0.0), 0.0});
        std::int64_t b = 200;
        for (; b < 200 + HostTimeMapper::kOutliersToResync - 1; ++b) {
            mapper.observe({b * 512, at(b, shift), 0.0});
            // Until the shift has lasted, the fit stays where it was.
            EXPECT_NEAR(mapper.frameAt(at(b, 0.0)), static_cast<double>(b * 512), 1e-6) << shift;
        }
        mapper.observe({b * 512, at(b, shift), 0.0});
        EXPECT_NEAR(mapper.frameAt(at(b, shift)), static_cast<double>(b * 512), 1e-6) << shift;
    }
}

TEST(HostTimeMapper, ABurstOfDisagreeingBlocksLeavesTheFitAlone) {
    HostTimeMapper mapper;
    mapper.reset(kRate, 0.0);
    const auto at = [](std::int64_t block) { return 1.0 + static_cast<double>(block) * 512 / kRate; };
    for (std::int64_t b = 0; b < 200; ++b) mapper.observe({b * 512, at(b), 0.0});
    // A device catching up after a stall: each block off by a different amount.
    for (std::int64_t b = 200; b < 220; ++b) mapper.observe({b * 512, at(b) + 0.003 * static_cast<double>(b - 199), 0.0});
    EXPECT_NEAR(mapper.frameAt(at(220)), 220.0 * 512, 1e-6);
}

}  // namespace
