#pragma once

#include <span>

#include "audio/SynthesisMath.h"

// The pitched recipes: keys, 808 bass and pad. Each call renders from scratch (tables included),
// so two renders of the same note are bit-identical.
//
// Thread-safety: pure functions; any thread (pads are rendered on the background pool).

namespace corvatune::synthesis {

inline constexpr std::size_t kKeysFrames = 35280;
/// The notes of a pad's chord that sound: the first three.
inline constexpr std::size_t kPadVoices = 3;

/// Harmonics in the keys' bright table: 16 kHz / f0, truncated and kept within 4 … 28.
int keysHarmonicCount(int midi);

/// One keys note: two channels of 35,280 frames, joint peak 0.8.
SampleChannels renderKeys(int midi);

/// One 808 note held for `seconds` plus a 60 ms release: one channel, peak 0.92.
/// `seconds` must be finite and between 0 and 60.
SampleChannel render808(int midi, float seconds);

/// A chord pad of `seconds` (at least 2, at most 60): two channels, joint peak 0.7. Only the first
/// three notes sound; an empty chord gives silence.
SampleChannels renderPad(std::span<const int> chord, float seconds);

}  // namespace corvatune::synthesis
