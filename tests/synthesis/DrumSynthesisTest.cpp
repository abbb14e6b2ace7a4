#include <gtest/gtest.h>

#include "BufferChecks.h"
#include "audio/DrumSynthesis.h"
#include "audio/SoundLibrary.h"

using namespace corvatune;
using corvatune::testing::peakOf;

namespace {

struct DrumCase {
    const char* key;
    std::uint32_t frames;
    float peak;
    bool fadesIn;   // frame 0 forced to exactly 0
    bool fadesOut;  // last frame forced to exactly 0
};

const DrumCase kDrums[] = {
    {"kick", 17640, 0.95f, true, false},  {"snare", 12348, 0.9f, true, false},
    {"clap", 11466, 0.85f, true, true},   {"hat1", 3969, 0.8f, false, true},
    {"hat2", 5292, 0.8f, false, true},    {"ohat", 24255, 0.8f, false, true},
};

}  // namespace

TEST(DrumSynthesis, LengthFormatEdgesAndPeak) {
    for (const DrumCase& drum : kDrums) {
        SCOPED_TRACE(drum.key);
        const SharedPcmBuffer buffer = renderSound(*SoundKey::parse(drum.key));
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->format(), PcmFormat::standard(1));
        EXPECT_EQ(buffer->frameLength(), drum.frames);
        const float* samples = buffer->channelData(0);
        if (drum.fadesIn) {
            EXPECT_EQ(samples[0], 0.0f);
        }
        if (drum.fadesOut) {
            EXPECT_EQ(samples[drum.frames - 1], 0.0f);
        }
        // Every sample is scaled by target / peak once, so the peak lands within a rounding of the target.
        EXPECT_NEAR(peakOf(*buffer), drum.peak, 1e-6f);
    }
}

TEST(DrumSynthesis, HatsStartFromSilenceWithoutAFadeIn) {
    // The attack ramp is t / 0.4 ms, which is exactly 0 at frame 0.
    for (const auto* recipe : {&synthesis::kClosedHat, &synthesis::kClosedHat2, &synthesis::kOpenHat}) {
        EXPECT_EQ(synthesis::renderHat(*recipe).front(), 0.0f);
    }
}

TEST(DrumSynthesis, HatWithSeedZeroUsesTheReplacementSeed) {
    synthesis::HatRecipe zeroSeed = synthesis::kClosedHat;
    zeroSeed.seed = 0;
    synthesis::HatRecipe replacement = synthesis::kClosedHat;
    replacement.seed = synthesis::kZeroSeedReplacement;
    const auto fromZero = synthesis::renderHat(zeroSeed);
    EXPECT_EQ(fromZero, synthesis::renderHat(replacement));
    EXPECT_NE(fromZero, synthesis::renderHat(synthesis::kClosedHat));
    EXPECT_GT(*std::max_element(fromZero.begin(), fromZero.end()), 0.1f) << "a zero state would give silence";
}

TEST(DrumSynthesis, HatOfZeroLengthIsEmpty) {
    synthesis::HatRecipe empty = synthesis::kOpenHat;
    empty.length = 0.0f;
    EXPECT_TRUE(synthesis::renderHat(empty).empty());
}

TEST(DrumSynthesis, ShortHatFadesOutOverItsWholeLength) {
    // Fewer frames than the usual 529-frame fade: the fade spans the buffer, the last frame is 0.
    synthesis::HatRecipe tiny = synthesis::kClosedHat;
    tiny.length = 100.0f / 44100.0f;
    const auto samples = synthesis::renderHat(tiny);
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.back(), 0.0f);
    EXPECT_EQ(samples.front(), 0.0f);
}
