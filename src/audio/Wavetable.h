#pragma once

#include <array>
#include <cstdint>
#include <span>

// One period of a waveform built from harmonic amplitudes, read by a phase in [0, 1) with linear
// interpolation. Tables are rebuilt on every render that needs them (they are cheap next to the
// render itself) and belong to that render alone.
//
// Thread-safety: a value type; one render owns each table and its readers.

namespace corvatune::synthesis {

class Wavetable {
public:
    static constexpr std::size_t kSize = 2048;

    /// Sum of sines: entry k − 1 of `harmonics` is the amplitude of harmonic k (zeros are skipped);
    /// the result is normalised to a peak of 1.
    static Wavetable fromHarmonics(std::span<const float> harmonics);

    /// Linear interpolation between the two samples around `phase` · 2048 (wrapping at the end).
    float read(float phase) const {
        const float x = phase * static_cast<float>(kSize);
        const auto i = static_cast<std::int64_t>(x);
        const auto i0 = static_cast<std::size_t>(i) % kSize;
        const auto i1 = static_cast<std::size_t>(i + 1) % kSize;
        const float fraction = x - static_cast<float>(i);
        return samples_[i0] + fraction * (samples_[i1] - samples_[i0]);
    }

    const std::array<float, kSize>& samples() const { return samples_; }

private:
    std::array<float, kSize> samples_{};
};

/// A phase that is advanced by a fixed increment before each read and wrapped once at 1.
struct TableOscillator {
    float increment;
    float phase = 0.0f;

    float next(const Wavetable& table) {
        phase += increment;
        if (phase >= 1.0f) phase -= 1.0f;
        return table.read(phase);
    }
};

}  // namespace corvatune::synthesis
