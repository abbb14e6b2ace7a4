/*
 * Pitch, fade and peak-level helpers that work in place on float sample vectors.
 */
#include "audio/SynthesisMath.h"

namespace corvatune::synthesis {

// Note 81 gives 2^(12/12) × 440 = 880 Hz. The cast comes before the division, which would
// otherwise drop the semitones.
float midiFrequency(int midi) { return 440.0f * std::pow(2.0f, static_cast<float>(midi - 69) / 12.0f); }

void fadeIn(SampleChannel& samples, std::size_t frames) {
    frames = std::min(frames, samples.size());
    const auto length = static_cast<float>(frames);
    // Over 4 frames the factors are 0, 0.25, 0.5 and 0.75.
    for (std::size_t k = 0; k < frames; ++k) samples[k] *= static_cast<float>(k) / length;
}

void fadeOut(SampleChannel& samples, std::size_t frames) {
    frames = std::min(frames, samples.size());
    const auto length = static_cast<float>(frames);
    // Wraps around for an empty vector, but `frames` is then 0 and the loop does not run.
    const std::size_t last = samples.size() - 1;
    for (std::size_t j = 0; j < frames; ++j) samples[last - j] *= static_cast<float>(j) / length;
}

namespace {

float largestMagnitude(const SampleChannel& samples, float floor) {
    float peak = floor;
    for (float sample : samples) peak = std::max(peak, std::fabs(sample));
    return peak;
}

}  // namespace

void normalisePeak(SampleChannels& channels, float target) {
    float peak = 0.0001f;
    // The running peak is passed on as the next floor, so one gain serves all channels and their
    // balance stays.
    for (const SampleChannel& channel : channels) peak = largestMagnitude(channel, peak);
    const float gain = target / peak;
    for (SampleChannel& channel : channels) {
        for (float& sample : channel) sample *= gain;
    }
}

void normalisePeak(SampleChannel& samples, float target) {
    const float gain = target / largestMagnitude(samples, 0.0001f);
    for (float& sample : samples) sample *= gain;
}

}  // namespace corvatune::synthesis
