/*
 * Renders kick, snare, clap and hat sounds sample by sample into buffers. Each render function
 * mixes its sources, mostly oscillators and filtered noise, shapes them with envelopes of the
 * frame's time, then fades the edges and scales the peak. Oscillators, filters and noise carry
 * state from frame to frame, so they must advance once per frame and in order; they are locals, so
 * renders share nothing.
 */
#include "audio/DrumSynthesis.h"

#include <array>

#include "platform/Assert.h"

namespace corvatune::synthesis {
namespace {

// The kick and snare lengths match the ends of their envelopes: 0.4 s and 0.28 s at 44,100 Hz.
// Changing a release time means changing the frame count too.
constexpr std::size_t kKickFrames = 17640;
constexpr std::size_t kSnareFrames = 12348;
constexpr std::size_t kClapFrames = 11466;
constexpr std::size_t kDrumFadeInFrames = 13;

// Amplitude of the kick: a 0.8 ms attack, an exponential decay to 0.3 s, then a squared fall that
// starts from the decay's value there (0.10010472) and reaches 0 at 0.4 s.
float kickAmplitude(float t) {
    if (t < 0.0008f) return quarterSineAttack(t, 0.0008f);
    if (t <= 0.3f) return std::exp(-(t - 0.0008f) / 0.13f);
    return squaredRelease(0.10010472f, t, 0.3f, 0.1f);
}

// Snare envelopes share the attack and the 0.16 s knee; `joinLevel` is the decay's value there.
float snareEnvelope(float t, float decay, float joinLevel) {
    if (t < 0.0005f) return quarterSineAttack(t, 0.0005f);
    // A new decay or knee needs a new joinLevel, or the curve jumps at 0.16 s: exp(-0.1595 /
    // 0.055) is 0.0550 and exp(-0.1595 / 0.085) is 0.1531.
    if (t <= 0.16f) return std::exp(-(t - 0.0005f) / decay);
    return squaredRelease(joinLevel, t, 0.16f, 0.12f);
}

// Three short bursts 11 and 12 ms apart, then a longer tail from 36 ms: the loudest one wins.
float clapEnvelope(float t) {
    // Taking the maximum instead of a sum keeps the envelope at or below 1. Just before 11 ms the
    // first burst has fallen to about 0.21, then the second lifts it back to 1.
    float envelope = std::exp(-t / 0.007f);
    if (t >= 0.011f) envelope = std::max(envelope, std::exp(-(t - 0.011f) / 0.007f));
    if (t >= 0.023f) envelope = std::max(envelope, std::exp(-(t - 0.023f) / 0.007f));
    if (t >= 0.036f) envelope = std::max(envelope, std::exp(-(t - 0.036f) / 0.085f));
    return envelope;
}

// Six detuned square waves: the metallic part of a hat.
class MetalOscillators {
public:
    MetalOscillators() {
        constexpr std::array<float, 6> kBase = {205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f};
        // Cycles per sample, so phases run from 0 to 1: the 800 entry gives 2.1 * 800 / 44,100,
        // about 0.038. Every step is far below 1, so a single subtraction in next() is enough to
        // wrap.
        for (std::size_t i = 0; i < kBase.size(); ++i) increments_[i] = (2.1f * kBase[i]) / kSampleRate;
    }

    float next() {
        float sum = 0.0f;
        for (std::size_t i = 0; i < phases_.size(); ++i) {
            phases_[i] += increments_[i];
            if (phases_[i] >= 1.0f) phases_[i] -= 1.0f;
            sum += phases_[i] < 0.5f ? 1.0f : -1.0f;
        }
        // The sum lies between -6 and 6, so the result stays within 0.35 of zero.
        return (sum / 6.0f) * 0.35f;
    }

private:
    std::array<float, 6> increments_{};
    std::array<float, 6> phases_{};
};

}  // namespace

SampleChannel renderKick() {
    SampleChannel samples(kKickFrames, 0.0f);
    NoiseSource noise(1);
    OnePole clickSmoother{0.35f};
    float phase = 0.0f;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float t = frameTime(i);
        const float pitch = std::exp(-t / 0.017f);
        const float frequency = 50.0f + 100.0f * pitch;
        // The phase is accumulated because the pitch falls from 150 towards 50 Hz; multiplying the
        // current frequency by t would bend the pitch wrongly.
        phase = phase + kTwoPi * frequency / kSampleRate;
        const float body = kickAmplitude(t) * std::sin(phase) + 0.25f * std::sin(2.0f * phase) * std::exp(-t / 0.02f);
        const float n = noise.next();
        // Subtracting the smoothed noise leaves its high part, which dies away within a few
        // milliseconds.
        const float clickNoise = (n - clickSmoother.smooth(n)) * std::exp(-t / 0.0025f) * 0.35f;
        const float clickTone = std::sin(8796.459f * t) * std::exp(-t / 0.0018f) * 0.3f;
        // tanh rounds off the peaks of the summed layers and holds them inside -1 to 1.
        samples[i] = std::tanh(1.7f * (clickTone + clickNoise + body));
    }
    fadeIn(samples, kDrumFadeInFrames);
    // Scaling comes last so that the peak is measured on the finished, faded shape.
    normalisePeak(samples, 0.95f);
    return samples;
}

SampleChannel renderSnare() {
    SampleChannel samples(kSnareFrames, 0.0f);
    NoiseSource noise(7);
    OnePole bright{0.55f};
    OnePole dull{0.12f};
    float phase = 0.0f;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float t = frameTime(i);
        const float frequency = 172.0f + 48.0f * std::exp(-t / 0.02f);
        // phase is left unwrapped: taking off a full turn would make the 1.93 * phase partial
        // below jump.
        phase = phase + kTwoPi * frequency / kSampleRate;
        const float tone = 0.62f * std::sin(phase) + 0.24f * std::sin(1.93f * phase);
        const float toneEnvelope = snareEnvelope(t, 0.055f, 0.055023216f);
        const float noiseEnvelope = snareEnvelope(t, 0.085f, 0.1531296f);
        const float n = noise.next();
        const float y1 = bright.smooth(n);
        // Two low-passes in series, the second subtracted from the first, keep a middle band of
        // the noise.
        const float bandNoise = y1 - dull.smooth(y1);
        const float snap = n * std::exp(-t / 0.004f) * 0.45f;
        samples[i] = std::tanh(1.25f * (snap + 0.95f * tone * toneEnvelope + 1.25f * bandNoise * noiseEnvelope));
    }
    fadeIn(samples, kDrumFadeInFrames);
    normalisePeak(samples, 0.9f);
    return samples;
}

SampleChannel renderClap() {
    SampleChannel samples(kClapFrames, 0.0f);
    NoiseSource noise(31);
    OnePole lowPart{0.1f};
    OnePole smoother{0.55f};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float t = frameTime(i);
        const float n = noise.next();
        const float highPassed = n - lowPart.smooth(n);
        samples[i] = smoother.smooth(highPassed) * clapEnvelope(t);
    }
    fadeIn(samples, 26);
    // The clap's tail is still at about 0.07 when the buffer ends, so it needs this 30 ms fade to
    // avoid a click.
    fadeOut(samples, 1323);
    normalisePeak(samples, 0.85f);
    return samples;
}

SampleChannel renderHat(const HatRecipe& recipe) {
    const float frameCount = recipe.length * kSampleRate;
    // Checked before the cast, since converting a NaN, negative or too large float to an integer
    // is undefined.
    CORVATUNE_ASSERT(std::isfinite(frameCount) && frameCount >= 0.0f && frameCount < 4294967296.0f,
                     "hat length must be finite, not negative and below 2^32 frames");
    SampleChannel samples(static_cast<std::size_t>(frameCount), 0.0f);
    MetalOscillators metal;
    NoiseSource noise(recipe.seed == 0 ? kZeroSeedReplacement : recipe.seed);
    OnePole first{recipe.highPass};
    OnePole second{recipe.highPass};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float t = frameTime(i);
        const float metallic = metal.next();
        const float x = noise.next() * 0.85f + metallic;
        const float h1 = x - first.smooth(x);
        const float h2 = h1 - second.smooth(h1);
        // The two weights add up to 1, so the envelope starts at 1. For kOpenHat at 0.1 s the main
        // decay gives about 0.03 and the tail 0.33, so the tail carries the sound.
        const float envelope =
            (1.0f - recipe.tailWeight) * std::exp(-t / recipe.decay) + recipe.tailWeight * std::exp(-t / recipe.tail);
        const float attack = std::min(t / 0.0004f, 1.0f);
        samples[i] = attack * envelope * h2;
    }
    // A hat shorter than 529 frames fades over its whole length: 0.005 s gives 220 frames, all of
    // them faded.
    fadeOut(samples, std::min<std::size_t>(samples.size(), 529));
    normalisePeak(samples, 0.8f);
    return samples;
}

}  // namespace corvatune::synthesis
