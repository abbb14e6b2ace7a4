/*
 * Feeds SpectrumAnalyzer synthetic blocks and checks the bands, wave points, level and stored
 * window it yields. Sines give results that can be worked out by hand, seeded tones over noise
 * spread the bands across the scale, and a slow double-precision transform supplies band values to
 * compare with. The analyzer carries its window and band ranges from one call to the next, so the
 * order of the analyze calls inside a test matters: several tests feed one block first and then
 * judge what the next one changed or left alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "audio/SpectrumAnalyzer.h"
#include "platform/PcmBuffer.h"

using namespace corvatune;

namespace {

constexpr std::size_t kN = SpectrumAnalyzer::kFftSize;
constexpr double kRate = 44100;

std::vector<float> sine(std::size_t frames, double amplitude, double hz, double rate = kRate, std::size_t offset = 0) {
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i + offset) / rate;
        samples[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * t));
    }
    return samples;
}

// A few tones at different strengths over a quiet noise floor, so that most bands land inside 0…1.
std::vector<float> musicLike(std::size_t frames, std::uint32_t seed) {
    std::vector<float> samples(frames);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < frames; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state become a fraction from 0 to just under 1; shifted by a half
        // and scaled, the noise stays within 0.002 of zero. The state itself wraps at 32 bits, so
        // a seed repeats its noise.
        const double noise = (static_cast<double>(state >> 8) / (1 << 24) - 0.5) * 0.004;
        const double t = static_cast<double>(i) / kRate;
        const double tones = 0.3 * std::sin(2 * std::numbers::pi * 55 * t) + 0.05 * std::sin(2 * std::numbers::pi * 440 * t) +
                             0.01 * std::sin(2 * std::numbers::pi * 3100 * t) + 0.002 * std::sin(2 * std::numbers::pi * 9000 * t);
        samples[i] = static_cast<float>(tones + noise);
    }
    return samples;
}

// The analyser's band values computed the slow way: a plain DFT in double precision of the
// Hann-windowed samples, on the scale of an FFT that returns twice the DFT.
std::vector<double> referenceBands(const std::vector<float>& window2048, std::span<const SpectrumAnalyzer::BandRange> ranges,
                                   double gain) {
    std::vector<double> mags(kN / 2);
    for (std::size_t k = 1; k < kN / 2; ++k) {
        std::complex<double> sum = 0;
        for (std::size_t i = 0; i < kN; ++i) {
            // 1 - cos is twice the usual Hann curve. Its mean square is 1.5 and 0.8165 squared is
            // about 2/3, so the window has a mean square of 1. Dividing by kN rather than kN - 1
            // makes it periodic.
            const double w = 0.8165 * (1 - std::cos(2 * std::numbers::pi * static_cast<double>(i) / kN));
            // A whole turn changes nothing, so k * i is reduced modulo kN first; the angle stays
            // below one turn and keeps its precision.
            const double angle = -2 * std::numbers::pi * static_cast<double>(k * i % kN) / kN;
            sum += window2048[i] * w * std::polar(1.0, angle);
        }
        mags[k] = 4 * std::norm(sum);
    }
    std::vector<double> bands;
    for (std::size_t b = 0; b < ranges.size(); ++b) {
        const auto first = mags.begin() + ranges[b].lowerBin;
        // upperBin belongs to the band, hence the + 1 for the end iterator.
        const double peak = *std::max_element(first, mags.begin() + ranges[b].upperBin + 1);
        const double amplitude = gain * std::sqrt(peak) / kN;
        // Maps -72 dB to 0 and -10 dB to 1, then lifts the higher bands: band 47 gains 47 * 0.14 /
        // 48, about 0.137. The 1e-9 keeps the logarithm finite for silence, which comes out at
        // -180 dB, about -1.74 on this scale, and is clamped to 0.
        const double value = (20 * std::log10(amplitude + 1e-9) + 72) / 62 + static_cast<double>(b) * 0.14 / 48;
        bands.push_back(std::clamp(value, 0.0, 1.0));
    }
    return bands;
}

// One analyzer serves the whole table, so a rate change has to rebuild the ranges and a return to
// 44100 has to restore them. Bins are 44100 / 2048 = 21.5 Hz apart at one rate and 23.4 Hz at the
// other, so the top of band 47, near 16 kHz, is bin 743 at 44100 and bin 682 at 48000.
TEST(SpectrumAnalyzer, BandRangesFollowTheSampleRate) {
    struct Case {
        double rate;
        std::size_t band;
        int lower, upper;
    };
    const Case cases[] = {
        {44100, 0, 1, 1},     {44100, 1, 1, 1},     {44100, 2, 1, 2},       {44100, 10, 5, 6},
        {44100, 20, 19, 22},  {44100, 30, 72, 82},  {44100, 40, 263, 300},  {44100, 47, 652, 743},
        {48000, 20, 18, 20},  {48000, 47, 599, 682}, {44100, 47, 652, 743},  // and back again
    };
    SpectrumAnalyzer analyzer;
    EXPECT_TRUE(analyzer.bandRanges().empty());
    for (const Case& c : cases) {
        analyzer.analyze(sine(64, 0.1, 1000, c.rate), c.rate, 1);
        EXPECT_EQ(analyzer.preparedRate(), c.rate);
        ASSERT_EQ(analyzer.bandRanges().size(), SpectrumAnalyzer::kBandCount);
        EXPECT_EQ(analyzer.bandRanges()[c.band], (SpectrumAnalyzer::BandRange{c.lower, c.upper}))
            << "band " << c.band << " at " << c.rate << " Hz";
    }
}

TEST(SpectrumAnalyzer, BandRangesStayInsideTheSpectrumAtAnyRate) {
    for (double rate : {8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 201.0}) {
        SpectrumAnalyzer analyzer;
        analyzer.analyze(sine(16, 0.1, 50, rate), rate, 1);
        ASSERT_EQ(analyzer.bandRanges().size(), SpectrumAnalyzer::kBandCount);
        int previousLower = 1;
        for (const auto& range : analyzer.bandRanges()) {
            EXPECT_GE(range.lowerBin, 1) << rate;
            EXPECT_LE(range.lowerBin, range.upperBin) << rate;
            EXPECT_LE(range.upperBin, 1023) << rate;
            // Below 264 Hz the top edge falls under 32 Hz and the scale runs downward.
            if (rate >= 264) {
                // Equal neighbours are allowed: at low frequencies bands can share a bin, as bands
                // 0 and 1 do at 44100 Hz.
                EXPECT_GE(range.lowerBin, previousLower) << rate;
            }
            previousLower = range.lowerBin;
        }
    }
}

TEST(SpectrumAnalyzer, SilenceGivesZeros) {
    SpectrumAnalyzer analyzer;
    const auto result = analyzer.analyze(std::vector<float>(kN, 0.0f), kRate, 1);
    for (float band : result.bands) EXPECT_EQ(band, 0);
    for (float point : result.wave) EXPECT_EQ(point, 0);
    EXPECT_EQ(result.level, 0);
}

// The level is 3.2 times the RMS, capped at 1. A full-scale sine would give 3.2 * 0.707 = 2.26 and
// so reads 1; at amplitude 0.1 it reads 0.226. A silent second half halves the mean square, which
// leaves an RMS of 0.05 and a level of 0.16. At 441 Hz a period is 100 samples, so the short block
// is exactly one period. The gain of 0.5 must not show.
TEST(SpectrumAnalyzer, LevelIsTheScaledRmsOfTheNewSamples) {
    struct Case {
        const char* name;
        std::vector<float> block;
        float level;
    };
    std::vector<float> loudThenSilent = sine(kN, 0.1, 441);
    loudThenSilent.resize(2 * kN, 0.0f);  // the window holds only the silent half; the level sees both
    const Case cases[] = {
        {"full-scale sine", sine(kN, 1.0, 441), 1.0f},
        {"quiet sine", sine(kN, 0.1, 441), static_cast<float>(3.2 * 0.1 / std::sqrt(2.0))},
        {"short quiet sine", sine(100, 0.1, 441), static_cast<float>(3.2 * 0.1 / std::sqrt(2.0))},
        {"longer than the window", loudThenSilent, static_cast<float>(3.2 * 0.1 / 2)},
    };
    for (const Case& c : cases) {
        SpectrumAnalyzer analyzer;
        EXPECT_NEAR(analyzer.analyze(c.block, kRate, 0.5f).level, c.level, 2e-3) << c.name;
    }
}

TEST(SpectrumAnalyzer, FullScaleSineSaturatesItsBand) {
    const std::size_t bin = 100;
    SpectrumAnalyzer analyzer;
    const auto result = analyzer.analyze(sine(kN, 1.0, bin * kRate / kN), kRate, 1);
    for (std::size_t b = 0; b < SpectrumAnalyzer::kBandCount; ++b) {
        const auto range = analyzer.bandRanges()[b];
        if (range.lowerBin <= int{bin} && int{bin} <= range.upperBin) {
            // On the scale of referenceBands this tone peaks at 0.8165, or -1.8 dB, which maps to
            // about 1.13 before the lift and is clamped to exactly 1.
            EXPECT_EQ(result.bands[b], 1) << "band " << b;
        }
    }
    EXPECT_EQ(result.level, 1);
}

// Blocks shorter than the window push older samples towards its front, so after two halves the
// ring reads oldest first. The wave takes one sample in four from the start of the newer half, and
// gain 1 leaves the values unchanged, which permits the exact comparison.
TEST(SpectrumAnalyzer, TwoHalfBlocksFillTheWindowHalves) {
    const std::vector<float> older = musicLike(kN / 2, 1);
    const std::vector<float> newer = sine(kN / 2, 0.5, 300);
    SpectrumAnalyzer analyzer;
    analyzer.analyze(older, kRate, 1);
    const auto result = analyzer.analyze(newer, kRate, 1);

    const auto ring = analyzer.ring();
    EXPECT_TRUE(std::equal(older.begin(), older.end(), ring.begin()));
    EXPECT_TRUE(std::equal(newer.begin(), newer.end(), ring.begin() + kN / 2));
    for (std::size_t j = 0; j < SpectrumAnalyzer::kWavePoints; ++j) EXPECT_EQ(result.wave[j], newer[4 * j]) << j;
}

TEST(SpectrumAnalyzer, LongBlockLeavesItsNewestSamplesInTheWindow) {
    const std::vector<float> block = musicLike(kN + 700, 2);
    SpectrumAnalyzer analyzer;
    analyzer.analyze(block, kRate, 1);
    EXPECT_TRUE(std::equal(block.end() - kN, block.end(), analyzer.ring().begin()));
}

// The window is joined from two calls, so the transform must see the halves in order of time. The
// tolerance of 1e-4 is about 0.006 dB on the 62 dB scale.
TEST(SpectrumAnalyzer, BandsMatchAPlainDft) {
    const std::vector<float> first = musicLike(kN / 2, 3);
    const std::vector<float> second = musicLike(kN / 2, 4);
    for (float gain : {1.0f, 1.7f}) {
        SpectrumAnalyzer analyzer;
        analyzer.analyze(first, kRate, gain);
        const auto result = analyzer.analyze(second, kRate, gain);

        std::vector<float> window(first);
        window.insert(window.end(), second.begin(), second.end());
        const std::vector<double> expected = referenceBands(window, analyzer.bandRanges(), gain);
        int inside = 0;
        for (std::size_t b = 0; b < SpectrumAnalyzer::kBandCount; ++b) {
            EXPECT_NEAR(result.bands[b], expected[b], 1e-4) << "band " << b << " gain " << gain;
            inside += expected[b] > 0 && expected[b] < 1;
        }
        EXPECT_GT(inside, 40);  // the comparison is not just clamped ends
    }
}

TEST(SpectrumAnalyzer, GainRaisesBandsAndWaveButNotTheLevel) {
    const std::vector<float> block = musicLike(kN, 5);
    SpectrumAnalyzer unity;
    SpectrumAnalyzer doubled;
    const auto one = unity.analyze(block, kRate, 1);
    const auto two = doubled.analyze(block, kRate, 2);

    // Doubling the gain adds 6.02 dB, and the scale spans 62 dB, so a band rises by about 0.097.
    const double rise = 20 * std::log10(2.0) / 62;
    for (std::size_t b = 0; b < SpectrumAnalyzer::kBandCount; ++b) {
        // A band clamped at 0, or one that the rise would push to 1, does not show the full step.
        if (one.bands[b] <= 0 || one.bands[b] + rise >= 1) continue;
        EXPECT_NEAR(two.bands[b] - one.bands[b], rise, 1e-5) << "band " << b;
    }
    for (std::size_t j = 0; j < SpectrumAnalyzer::kWavePoints; ++j) EXPECT_EQ(two.wave[j], 2 * one.wave[j]);
    EXPECT_EQ(two.level, one.level);
}

TEST(SpectrumAnalyzer, EmptyBlockGivesZerosAndKeepsTheWindow) {
    const std::vector<float> block = musicLike(kN, 6);
    SpectrumAnalyzer analyzer;
    analyzer.analyze(block, kRate, 1);

    const auto result = analyzer.analyze(std::span<const float>(), 48000, 1);
    EXPECT_EQ(result.level, 0);
    EXPECT_TRUE(std::all_of(result.bands.begin(), result.bands.end(), [](float v) { return v == 0; }));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), analyzer.ring().begin()));
    EXPECT_EQ(analyzer.preparedRate(), 48000);  // the rate is taken up even from an empty block
}

TEST(SpectrumAnalyzer, RateThatCannotCarryBandsGivesZerosAndChangesNothing) {
    SpectrumAnalyzer analyzer;
    analyzer.analyze(musicLike(kN, 7), kRate, 1);
    const std::vector<float> before(analyzer.ring().begin(), analyzer.ring().end());
    // NaN compares false with any number, so a plain test for a rate below some minimum would let
    // it through, and infinity as well.
    for (double rate : {0.0, -44100.0, 150.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()}) {
        const auto result = analyzer.analyze(sine(kN, 0.5, 100), rate, 1);
        EXPECT_EQ(result.level, 0) << rate;
        EXPECT_EQ(analyzer.preparedRate(), kRate) << rate;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), analyzer.ring().begin())) << rate;
    }
}

TEST(SpectrumAnalyzer, SamplesThatAreNotNumbersAnalyseAsSilence) {
    std::vector<float> block = sine(kN, 0.2, 1000);
    block[10] = std::numeric_limits<float>::quiet_NaN();
    block[1500] = std::numeric_limits<float>::infinity();
    SpectrumAnalyzer analyzer;
    const auto result = analyzer.analyze(block, kRate, 1);
    EXPECT_NEAR(result.level, 3.2 * 0.2 / std::sqrt(2.0), 1e-3);
    for (float band : result.bands) EXPECT_TRUE(band >= 0 && band <= 1);
    for (float point : result.wave) EXPECT_TRUE(std::isfinite(point));
    // The block fills the window exactly, so ring and block positions agree. The infinity is
    // stored as 0 and cannot spoil later blocks that still share the window with it.
    EXPECT_EQ(analyzer.ring()[1500], 0);
}

// The second channel holds a constant 0.9, so mixing the channels or reading the wrong one would
// change the level and the bands. The rate comes from the buffer's format rather than from an
// argument.
TEST(SpectrumAnalyzer, ReadsTheFirstChannelOfAPcmBuffer) {
    auto buffer = PcmBuffer::make(PcmFormat{48000, 2}, kN);
    ASSERT_NE(buffer, nullptr);
    buffer->setFrameLength(kN);
    const std::vector<float> left = musicLike(kN, 8);
    std::copy(left.begin(), left.end(), buffer->channelData(0));
    std::fill_n(buffer->channelData(1), kN, 0.9f);

    SpectrumAnalyzer fromBuffer;
    SpectrumAnalyzer fromSamples;
    const auto viaBuffer = fromBuffer.analyze(*buffer, 1);
    const auto viaSamples = fromSamples.analyze(left, 48000, 1);
    EXPECT_EQ(fromBuffer.preparedRate(), 48000);
    EXPECT_EQ(viaBuffer.bands, viaSamples.bands);
    EXPECT_EQ(viaBuffer.level, viaSamples.level);

    buffer->setFrameLength(0);
    EXPECT_EQ(fromBuffer.analyze(*buffer, 1).level, 0);
}

}  // namespace
