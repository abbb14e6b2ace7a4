#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "platform/PcmBuffer.h"

// What the golden-value test pins down, shared with the generator that prints the expected values
// (synthesis_goldens): which sounds, which sample positions, and a fingerprint of the whole buffer.

namespace corvatune::testing {

inline constexpr std::array<const char*, 12> kGoldenSoundKeys = {
    "kick", "snare", "clap", "hat1", "hat2", "ohat",
    "lead-69", "lead-45", "bass-36-50", "bass-28-160", "pad-57.60.64-7", "pad-53.57.60.65-2",
};

/// Frames sampled in every channel: the first few, the body and the tail.
inline std::vector<std::uint32_t> goldenFrames(std::uint32_t frameLength) {
    std::vector<std::uint32_t> frames;
    for (std::uint32_t frame : {1u, 7u, 100u, 2000u, frameLength / 3, frameLength / 2, frameLength - 2}) {
        if (frame < frameLength) frames.push_back(frame);
    }
    return frames;
}

/// FNV-1a over the bit patterns of every sample, channel after channel.
inline std::uint64_t fingerprint(const PcmBuffer& buffer) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::uint32_t c = 0; c < buffer.channelCount(); ++c) {
        const float* samples = buffer.channelData(c);
        for (std::uint32_t i = 0; i < buffer.frameLength(); ++i) {
            hash ^= std::bit_cast<std::uint32_t>(samples[i]);
            hash *= 0x100000001b3ULL;
        }
    }
    return hash;
}

struct GoldenSample {
    const char* key;
    std::uint32_t channel;
    std::uint32_t frame;
    std::uint32_t bits;  ///< the float's bit pattern
};

struct GoldenFingerprint {
    const char* key;
    std::uint64_t hash;
};

}  // namespace corvatune::testing
