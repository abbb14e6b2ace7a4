#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/Xorshift.h"

// The arithmetic every sound renderer shares. All of it is 32-bit float with the single-precision
// library functions, in a fixed order of operations, so that each sound comes out bit-identical on
// every render. This folder is compiled without floating-point contraction for the same reason.
//
// Thread-safety: pure functions and small value types; use from any thread.

namespace corvatune::synthesis {

using SampleChannel = std::vector<float>;
using SampleChannels = std::vector<SampleChannel>;

inline constexpr float kSampleRate = 44100.0f;
inline constexpr float kTwoPi = 6.283185f;
inline constexpr float kPi = 3.1415925f;

/// Time in seconds of frame `frame`, as the recipes use it.
inline float frameTime(std::size_t frame) { return static_cast<float>(frame) / kSampleRate; }

/// Frequency of a MIDI note (69 = A at 440 Hz). Out of line so that a constant note is never
/// folded at compile time with a differently rounded power than the library's.
float midiFrequency(int midi);

/// Rising quarter of a sine over `attackSeconds`; meaningful for t < attackSeconds.
inline float quarterSineAttack(float t, float attackSeconds) {
    return std::sin((t / attackSeconds) * kPi * 0.5f);
}

/// Linear fall to zero over r = 1 … 0, squared: the release tails of the envelopes.
inline float squaredRelease(float level, float t, float releaseStart, float releaseSeconds) {
    const float r = std::max(0.0f, 1.0f - (t - releaseStart) / releaseSeconds);
    return level * r * r;
}

/// One-pole smoother y ← y + (x − y) · c; `x - state` after `smooth(x)` is the high-passed rest.
struct OnePole {
    float coefficient;
    float state = 0.0f;

    float smooth(float x) {
        state = state + (x - state) * coefficient;
        return state;
    }
};

/// White noise in [−1, 1) from one xorshift draw per call.
struct NoiseSource {
    Xorshift random;

    explicit NoiseSource(std::uint64_t seed) : random{seed} {}
    float next() {
        const auto u = static_cast<float>(random.nextDouble());
        return 2.0f * u - 1.0f;
    }
};

/// Frame k of the first `frames` frames is multiplied by k / frames (frame 0 becomes exactly 0).
void fadeIn(SampleChannel& samples, std::size_t frames);

/// Frame N − 1 − j of the last `frames` frames is multiplied by j / frames (the last becomes 0).
void fadeOut(SampleChannel& samples, std::size_t frames);

/// Scales every channel by one factor so that the largest absolute sample over all of them becomes
/// `target` (the peak is taken as at least 0.0001, so silence stays silence).
void normalisePeak(SampleChannels& channels, float target);
void normalisePeak(SampleChannel& samples, float target);

}  // namespace corvatune::synthesis
