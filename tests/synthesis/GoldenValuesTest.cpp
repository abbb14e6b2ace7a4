#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <string>

#include "BufferChecks.h"
#include "GoldenSounds.h"
#include "audio/SoundLibrary.h"

using namespace corvatune;
using namespace corvatune::testing;

namespace corvatune::testing {
// Produced by the synthesis_goldens program from the recipes as first written: glibc 2.36's
// single-precision expf, sinf, tanhf and powf on x86-64, no floating-point contraction. Before they
// were recorded, every sound was compared with an independent float32 reading of the recipes (a
// NumPy script with its own exp/sin/tanh); they agreed to within a few units in the last place.
// A failure here means a recipe's output changed: if that was intended, regenerate the file with
// synthesis_goldens and review the diff. A different libm can differ in the last bit; then the
// fingerprints fail while the renders stay deterministic on that machine.
#include "GoldenValues.inc"
}  // namespace corvatune::testing

namespace {

const PcmBuffer& rendered(const std::string& key) {
    static std::map<std::string, SharedPcmBuffer> sounds;
    auto& buffer = sounds[key];
    if (!buffer) buffer = renderSound(*SoundKey::parse(key));
    return *buffer;
}

}  // namespace

TEST(GoldenValues, EverySoundRendersBitIdenticallyTwice) {
    for (const char* key : kGoldenSoundKeys) {
        EXPECT_TRUE(bitIdentical(*renderSound(*SoundKey::parse(key)), *renderSound(*SoundKey::parse(key)))) << key;
    }
}

TEST(GoldenValues, SamplesMatchTheRecordedBitPatterns) {
    for (const GoldenSample& golden : kGoldenSamples) {
        const PcmBuffer& buffer = rendered(golden.key);
        ASSERT_LT(golden.channel, buffer.channelCount()) << golden.key;
        ASSERT_LT(golden.frame, buffer.frameLength()) << golden.key;
        const float value = buffer.channelData(golden.channel)[golden.frame];
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value), golden.bits)
            << golden.key << " channel " << golden.channel << " frame " << golden.frame << ": " << value << " vs "
            << std::bit_cast<float>(golden.bits);
    }
}

TEST(GoldenValues, WholeBuffersMatchTheirFingerprints) {
    for (const GoldenFingerprint& golden : kGoldenFingerprints) {
        EXPECT_EQ(fingerprint(rendered(golden.key)), golden.hash) << golden.key;
    }
}
