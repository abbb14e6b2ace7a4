#pragma once

#include <cstdint>

#include "audio/SynthesisMath.h"

// The drum recipes: each returns one channel of 44,100 Hz samples, computed from scratch on every
// call with its own fixed noise seed, so two renders are bit-identical.
//
// Thread-safety: pure functions; any thread.

namespace corvatune::synthesis {

/// The shape of a hi-hat: two exponential decays mixed, cascaded high-passes, a fixed length.
struct HatRecipe {
    float decay;       ///< seconds, the main decay
    float tail;        ///< seconds, the second, longer decay
    float tailWeight;  ///< share of the tail in the mix, 0 … 1
    float length;      ///< seconds; must be finite and not negative
    float highPass;    ///< one-pole coefficient of both high-passes
    std::uint64_t seed;
};

inline constexpr HatRecipe kClosedHat{0.013f, 0.03f, 0.0f, 0.09f, 0.62f, 11};
inline constexpr HatRecipe kClosedHat2{0.024f, 0.05f, 0.15f, 0.12f, 0.5f, 17};
inline constexpr HatRecipe kOpenHat{0.04f, 0.17f, 0.6f, 0.55f, 0.55f, 23};

/// Seed used by a hat whose recipe gives 0 (a zero xorshift state would never move).
inline constexpr std::uint64_t kZeroSeedReplacement = 0x2545F4914F6CDD1DULL;

SampleChannel renderKick();   ///< 17,640 frames, peak 0.95
SampleChannel renderSnare();  ///< 12,348 frames, peak 0.9
SampleChannel renderClap();   ///< 11,466 frames, peak 0.85
SampleChannel renderHat(const HatRecipe& recipe);  ///< length · 44100 frames, peak 0.8

}  // namespace corvatune::synthesis
