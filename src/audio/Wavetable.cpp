/*
 * Builds one waveform period by adding sines, then scales it so that its largest sample sits at 1.
 */
#include "audio/Wavetable.h"

#include <algorithm>
#include <cmath>

#include "audio/SynthesisMath.h"

namespace corvatune::synthesis {

Wavetable Wavetable::fromHarmonics(std::span<const float> harmonics) {
    Wavetable table;
    for (std::size_t index = 0; index < harmonics.size(); ++index) {
        const float amplitude = harmonics[index];
        if (amplitude == 0.0f) continue;
        // Entry 0 advances 2π/2048 per sample, one cycle per table; entry 1 completes two.
        const float step = static_cast<float>(index + 1) * kTwoPi * (1.0f / static_cast<float>(kSize));
        for (std::size_t j = 0; j < kSize; ++j) {
            table.samples_[j] += amplitude * std::sin(static_cast<float>(j) * step);
        }
    }
    // The floor keeps the gain finite when no harmonic sounds.
    float peak = 0.0001f;
    for (float sample : table.samples_) peak = std::max(peak, std::fabs(sample));
    const float gain = 1.0f / peak;
    for (float& sample : table.samples_) sample *= gain;
    return table;
}

}  // namespace corvatune::synthesis
