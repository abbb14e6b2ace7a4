/*
 * Tests the delay, reverb, limiter and mixer nodes by rendering known signals through them and
 * examining the samples. Where the algorithm can be written down simply, a plain sample-by-sample
 * version computes the expected output; elsewhere the tests check properties such as the largest
 * step, the peak or the decay rate. Most tests use a rig that joins one node to a signal source;
 * successive renders on it continue the same stream, which lets a test change a parameter or read
 * the gain in mid-signal. The mixer tests that need other wiring connect and prepare the nodes
 * themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include "NodeRig.h"
#include "audio/DelayNode.h"
#include "audio/MixerNode.h"
#include "audio/PeakLimiterNode.h"
#include "audio/ReverbNode.h"

using namespace corvatune;
using namespace corvatune::testing;

namespace {

constexpr double kRate = 44100.0;
// The largest block the nodes are prepared for; the block sizes passed to the renders must not
// exceed it.
constexpr std::uint32_t kMaxBlock = 4096;

// The same seed gives the same samples, so two rigs can be fed identical input, and different
// seeds keep left and right distinct.
std::vector<float> noise(std::size_t frames, float amplitude, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> samples(frames);
    for (float& s : samples) s = uniform(random);
    return samples;
}

std::vector<float> sine(std::size_t frames, double hertz, float amplitude) {
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) samples[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hertz * i / kRate));
    return samples;
}

/// A node fed by a fresh signal source, prepared and wired.
struct Rig {
    // The input is connected before either node is prepared, and the source is prepared before the
    // node that reads it. Settings made on the node before it comes here are therefore in place
    // when it is prepared.
    Rig(std::unique_ptr<AudioNode> tested, std::vector<float> left, std::vector<float> right)
        : source(std::move(left), std::move(right)), node(std::move(tested)) {
        node->connectInput(0, source);
        source.prepare(kRate, kMaxBlock);
        node->prepare(kRate, kMaxBlock);
    }
    Stereo render(std::size_t total, const std::vector<std::uint32_t>& blocks) {
        return renderInBlocks(source, *node, total, blocks);
    }
    // Declared before the node that holds a connection to it, so the node is destroyed first.
    SignalNode source;
    std::unique_ptr<AudioNode> node;
};

TEST(DspNodes, OutputDoesNotDependOnHowTheStreamIsCutIntoBlocks) {
    struct Case {
        const char* name;
        // A factory rather than a node, because each case needs two separate instances with their
        // own state.
        std::function<std::unique_ptr<AudioNode>()> make;
        float amplitude;
    };
    const Case cases[] = {
        {"delay",
         [] {
             auto delay = std::make_unique<DelayNode>("delay");
             delay->setDelayTime(0.0123);
             delay->setFeedback(45.0);
             delay->setLowPassCutoff(2500.0);
             delay->setWetDryMix(60.0);
             return delay;
         },
         0.5f},
        {"reverb", [] { return std::make_unique<ReverbNode>("reverb"); }, 0.5f},
        {"limiter", [] { return std::make_unique<PeakLimiterNode>("limiter"); }, 3.0f},
        {"mixer gliding to new volumes",
         [] {
             auto mixer = std::make_unique<MixerNode>("mixer");
             mixer->setPan(-0.4f);
             return mixer;
         },
         0.5f},
    };
    // 66150 frames, or 1.5 s. The noise covers only the first 33075, so the comparison also takes
    // in what the nodes still give out after their input has ended.
    const std::size_t total = 3 * 44100 / 2;
    for (const Case& c : cases) {
        Rig whole(c.make(), noise(total / 2, c.amplitude, 1), noise(total / 2, c.amplitude, 2));
        Rig split(c.make(), noise(total / 2, c.amplitude, 1), noise(total / 2, c.amplitude, 2));
        for (Rig* rig : {&whole, &split}) {
            if (auto* mixer = dynamic_cast<MixerNode*>(rig->node.get())) {
                // Targets set after preparing: the glide runs across the blocks.
                mixer->setInputVolume(0, 0.3f);
                mixer->setOutputVolume(0.7f);
            }
        }
        const Stereo a = whole.render(total, {kMaxBlock});
        // Mixes single frames, odd sizes and large blocks, so block edges fall at ever different
        // places in delay lines and glides.
        const Stereo b = split.render(total, {64, 17, 1000, 3, 511, 2048, 1});
        ASSERT_EQ(a.left.size(), b.left.size());
        for (std::size_t i = 0; i < total; ++i) {
            // Exact equality is intended: state that advanced per block instead of per frame would
            // show here, even if the difference were inaudible.
            ASSERT_EQ(a.left[i], b.left[i]) << c.name << " frame " << i;
            ASSERT_EQ(a.right[i], b.right[i]) << c.name << " frame " << i;
        }
    }
}

TEST(DspNodes, DelayMatchesAStraightforwardFeedbackDelay) {
    // Feedback and wet are percentages, the cutoff is in hertz. The cases include no feedback,
    // negative feedback and a fully dry mix.
    struct Case {
        double seconds;
        double feedback;
        double cutoff;
        double wet;
    };
    const Case cases[] = {{0.3, 30.0, 3500.0, 100.0}, {0.01, 70.0, 800.0, 50.0}, {0.2, 0.0, 20000.0, 100.0}, {0.05, -40.0, 5000.0, 0.0}};
    const std::size_t total = 44100;
    const std::vector<float> left = noise(total, 0.5f, 3);
    const std::vector<float> right = noise(total, 0.5f, 4);
    for (const Case& c : cases) {
        auto delay = std::make_unique<DelayNode>("delay");
        delay->setDelayTime(c.seconds);
        delay->setFeedback(c.feedback);
        delay->setLowPassCutoff(c.cutoff);
        delay->setWetDryMix(c.wet);
        Rig rig(std::move(delay), left, right);
        const Stereo out = rig.render(total, {512});

        // The delay is a whole number of frames: 0.01 s becomes 441.
        const auto samples = static_cast<std::size_t>(std::lround(c.seconds * kRate));
        // Coefficient of a one-pole low-pass. A cutoff of 3500 Hz gives 1 − exp(−0.499), about
        // 0.39. The bound of 0.49 times the rate is 21609 Hz, above the highest cutoff used here.
        const double a = 1.0 - std::exp(-2.0 * M_PI * std::min(c.cutoff, 0.49 * kRate) / kRate);
        const std::vector<float>* inputs[2] = {&left, &right};
        const std::vector<float>* outputs[2] = {&out.left, &out.right};
        for (int ch = 0; ch < 2; ++ch) {
            std::vector<double> line(total + samples, 0.0);
            double lowPass = 0.0;
            for (std::size_t n = 0; n < total; ++n) {
                // Until the delay time has passed there is nothing to read, so the tap is silent.
                const double delayed = n >= samples ? line[n - samples] : 0.0;
                lowPass += (delayed - lowPass) * a;
                const double x = (*inputs[ch])[n];
                // The filtered value goes into the feedback as well as the output, so each repeat
                // passes the low-pass once more and gets duller.
                line[n] = x + c.feedback / 100.0 * lowPass;
                const double expected = (1.0 - c.wet / 100.0) * x + c.wet / 100.0 * lowPass;
                ASSERT_NEAR((*outputs[ch])[n], expected, 1e-5) << c.seconds << " s, channel " << ch << ", frame " << n;
            }
        }
    }
}

TEST(DspNodes, ChangingTheDelayTimeDoesNotClick) {
    auto owned = std::make_unique<DelayNode>("delay");
    // The rig takes over the pointer but not a copy, so this reference stays valid for changing
    // the delay in mid-stream.
    DelayNode& delay = *owned;
    delay.setDelayTime(0.3);
    delay.setFeedback(0.0);
    delay.setLowPassCutoff(20000.0);
    const std::size_t total = 2 * 44100;
    Rig rig(std::move(owned), sine(total, 440.0, 0.5f), sine(total, 440.0, 0.5f));
    Stereo out = rig.render(44100, {512});
    delay.setDelayTime(0.2071);  // far out of phase with the old tap
    const Stereo after = rig.render(44100, {512});
    // Joined into one signal so that the step across the moment of the change is measured too.
    out.left.insert(out.left.end(), after.left.begin(), after.left.end());
    // A sine of 0.5 at 440 Hz moves by at most 0.031 per sample (the low-pass shrinks it a little);
    // a jump of the read position would move by up to 1.
    float steepest = 0.0f;
    // Starts after frame 13230, where the delayed sine first appears, so that only the change of
    // delay time is judged.
    for (std::size_t i = 20000; i < out.left.size(); ++i) steepest = std::max(steepest, std::fabs(out.left[i] - out.left[i - 1]));
    EXPECT_LT(steepest, 0.04f);
    EXPECT_DOUBLE_EQ(delay.delayTime(), 0.2071);
}

/// The network written sample by sample, as the design describes it, for comparison.
std::vector<float> referenceReverb(const std::vector<float>& left, const std::vector<float>& right, int side) {
    // The right side's lines are each 23 samples longer, for example 1139 instead of 1116, which
    // makes the two outputs differ although both get the same input.
    const int spread = side == 0 ? 0 : 23;
    const int combTunings[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const int allPassTunings[] = {556, 441, 341, 225};
    std::vector<std::vector<float>> combs, allPasses;
    for (int t : combTunings) combs.emplace_back(static_cast<std::size_t>(t + spread), 0.0f);
    for (int t : allPassTunings) allPasses.emplace_back(static_cast<std::size_t>(t + spread), 0.0f);
    std::vector<std::size_t> combAt(8, 0), allPassAt(4, 0);
    std::vector<float> combState(8, 0.0f);
    // 882 frames are 20 ms at 44100 Hz.
    std::vector<float> preDelay(882, 0.0f);
    // Comes to 0.84; the damping below comes to 0.132.
    const float feedback = 0.5f * 0.28f + 0.7f;
    const float damping = 0.33f * 0.4f;
    std::vector<float> out(left.size());
    for (std::size_t n = 0; n < left.size(); ++n) {
        // Reading the slot before overwriting it makes the delay exactly 882 frames; the other
        // order would give none.
        const float input = preDelay[n % 882];
        preDelay[n % 882] = (left[n] + right[n]) * 0.015f;
        float sum = 0.0f;
        for (int k = 0; k < 8; ++k) {
            const float y = combs[k][combAt[k]];
            // The low-pass sits inside the comb's feedback path, so high frequencies die away
            // faster than low ones.
            combState[k] = y * (1.0f - damping) + combState[k] * damping;
            combs[k][combAt[k]] = input + combState[k] * feedback;
            combAt[k] = (combAt[k] + 1) % combs[k].size();
            // The combs run in parallel and contribute the value read from the line, not the
            // damped one.
            sum += y;
        }
        for (int k = 0; k < 4; ++k) {
            const float buffered = allPasses[k][allPassAt[k]];
            allPasses[k][allPassAt[k]] = sum + buffered * 0.5f;
            allPassAt[k] = (allPassAt[k] + 1) % allPasses[k].size();
            // The all-passes run in series: this result is the input of the next one.
            sum = buffered - sum;
        }
        // No dry signal is added, so the node is expected to give only the reverberation by
        // default.
        out[n] = sum;
    }
    return out;
}

TEST(DspNodes, ReverbIsTheFreeverbNetworkAfterItsPreDelay) {
    const std::size_t total = 44100;
    std::vector<float> left = noise(total / 4, 0.5f, 5);
    std::vector<float> right = noise(total / 4, 0.5f, 6);
    // The noise stops after a quarter of a second and silence follows, so the free decay is
    // compared as well as the driven part.
    left.resize(total, 0.0f);
    right.resize(total, 0.0f);
    Rig rig(std::make_unique<ReverbNode>("reverb"), left, right);
    const Stereo out = rig.render(total, {512});
    const std::vector<float> expectedLeft = referenceReverb(left, right, 0);
    const std::vector<float> expectedRight = referenceReverb(left, right, 1);
    for (std::size_t n = 0; n < total; ++n) {
        ASSERT_NEAR(out.left[n], expectedLeft[n], 1e-5f) << n;
        ASSERT_NEAR(out.right[n], expectedRight[n], 1e-5f) << n;
    }
}

TEST(DspNodes, ReverbTailDecaysLikeAMediumRoom) {
    const std::size_t total = 3 * 44100;
    std::vector<float> burst = noise(441, 0.5f, 7);
    burst.resize(total, 0.0f);
    Rig rig(std::make_unique<ReverbNode>("reverb"), burst, burst);
    const Stereo out = rig.render(total, {512});
    for (std::size_t n = 0; n < 882; ++n) ASSERT_EQ(out.left[n], 0.0f) << "inside the 20 ms pre-delay, frame " << n;
    // Mean energy per frame of the left channel in decibels, over a window in seconds whose end is
    // exclusive.
    const auto energyDb = [&](double from, double to) {
        double energy = 0.0;
        for (auto n = static_cast<std::size_t>(from * kRate); n < static_cast<std::size_t>(to * kRate); ++n) {
            energy += out.left[n] * out.left[n];
        }
        return 10.0 * std::log10(energy / ((to - from) * kRate));
    };
    // Decay rate between two windows of the tail, extrapolated to 60 dB.
    const double rt60 = 60.0 * (1.0 - 0.2) / (energyDb(0.15, 0.25) - energyDb(0.95, 1.05));
    // The windows are centred 0.8 s apart, so a drop of 40 dB between them gives 60 · 0.8 / 40 =
    // 1.2 s. The bounds accept drops of roughly 27 to 53 dB.
    EXPECT_GT(rt60, 0.9);
    EXPECT_LT(rt60, 1.8);
}

TEST(DspNodes, LimiterHoldsTheCeilingAndPassesQuietSoundUntouched) {
    const std::size_t total = 44100;
    {
        Rig loud(std::make_unique<PeakLimiterNode>("limiter"), noise(total, 4.0f, 8), sine(total, 60.0, 3.0f));
        const Stereo out = loud.render(total, {512});
        float peak = 0.0f;
        for (std::size_t n = 0; n < total; ++n) peak = std::max({peak, std::fabs(out.left[n]), std::fabs(out.right[n])});
        // The small factor allows for rounding; the lower bound after it rules out a limiter that
        // merely turns everything down.
        EXPECT_LE(peak, PeakLimiterNode::ceiling() * 1.0001f);
        EXPECT_GT(peak, PeakLimiterNode::ceiling() * 0.9f);
    }
    {
        const std::vector<float> quiet = noise(total, 0.8f, 9);
        auto owned = std::make_unique<PeakLimiterNode>("limiter");
        const std::uint32_t latency = [&] {
            // The latency is read after preparing; the rig then prepares the node again with the
            // same values.
            owned->prepare(kRate, kMaxBlock);
            return owned->latencyFrames();
        }();
        EXPECT_EQ(latency, 220u);
        Rig rig(std::move(owned), quiet, quiet);
        const Stereo out = rig.render(total, {512});
        // Equality with the input 220 frames earlier means a gain of exactly 1, with nothing but
        // the delay applied.
        for (std::size_t n = latency; n < total; ++n) ASSERT_EQ(out.left[n], quiet[n - latency]) << n;
    }
}

TEST(DspNodes, LimiterLetsGoAfterAPeak) {
    const std::size_t total = 44100;
    std::vector<float> signal = sine(total, 220.0, 0.5f);
    for (std::size_t n = 4410; n < 4410 + 441; ++n) signal[n] *= 6.0f;  // a 10 ms burst at 3.0
    auto owned = std::make_unique<PeakLimiterNode>("limiter");
    PeakLimiterNode& limiter = *owned;
    Rig rig(std::move(owned), signal, signal);
    // Ends 220 frames, the limiter's latency, after the burst, so its last samples have just come
    // out. A gain of 0.35 would bring the peak of 3.0 to 1.05.
    rig.render(4410 + 441 + 220, {441});
    EXPECT_LT(limiter.currentGain(), 0.35f);
    rig.render(static_cast<std::size_t>(0.025 * kRate), {441});  // hold
    EXPECT_LT(limiter.currentGain(), 0.35f);
    // The three renders use about 23800 of the 44100 frames, so the gain recovers while the quiet
    // sine is still playing.
    rig.render(static_cast<std::size_t>(0.4 * kRate), {441});  // several release time constants
    EXPECT_GT(limiter.currentGain(), 0.99f);
}

TEST(DspNodes, MixerAppliesInputVolumeOutputVolumeAndBalance) {
    struct Case {
        float inputVolume;
        float outputVolume;
        float pan;
        bool monoSource;
        float left;
        float right;
    };
    // Pan acts as a balance: it lowers the far side by its amount and leaves the near side alone.
    // At −0.85 with volume 0.34, left is 0.5 · 0.34 = 0.17 and right is 0.25 · 0.34 · 0.15 =
    // 0.01275. A mono source reaches both sides at its full level.
    const Case cases[] = {
        {1.0f, 1.0f, 0.0f, false, 0.5f, 0.25f},   {0.5f, 1.0f, 0.0f, false, 0.25f, 0.125f},
        {1.0f, 0.34f, -0.85f, false, 0.17f, 0.25f * 0.34f * 0.15f}, {1.0f, 0.34f, 0.85f, false, 0.5f * 0.34f * 0.15f, 0.085f},
        {1.0f, 1.0f, 0.0f, true, 0.5f, 0.5f},     {0.0f, 1.0f, 0.0f, false, 0.0f, 0.0f},
    };
    const std::size_t total = 8192;
    for (const Case& c : cases) {
        SignalNode stereo(std::vector<float>(total, 0.5f), std::vector<float>(total, 0.25f));
        // A mono source: one channel.
        struct MonoNode final : AudioNode {
            MonoNode() : AudioNode("mono", 1) {}
            bool connectInput(int, const AudioNode&) override { return false; }
            std::vector<const AudioNode*> sources() const override { return {}; }
            void render(const RenderContext& context) noexcept override {
                std::fill_n(writableOutput(0), context.frames, 0.5f);
                markSounding();
            }
        } mono;
        AudioNode& source = c.monoSource ? static_cast<AudioNode&>(mono) : stereo;
        MixerNode mixer("mixer");
        mixer.connectInput(3, source);  // numbered inputs need not start at 0
        mixer.setInputVolume(3, c.inputVolume);
        mixer.setOutputVolume(c.outputVolume);
        mixer.setPan(c.pan);
        source.prepare(kRate, kMaxBlock);
        mixer.prepare(kRate, kMaxBlock);
        const Stereo out = renderInBlocks(source, mixer, total, {512});
        // The last of 8192 frames is compared, which leaves some 186 ms for any glide to settle.
        EXPECT_NEAR(out.left.back(), c.left, 1e-6f) << c.inputVolume << " " << c.outputVolume << " " << c.pan;
        EXPECT_NEAR(out.right.back(), c.right, 1e-6f) << c.inputVolume << " " << c.outputVolume << " " << c.pan;
        // The count is the highest connected number plus one; the numbers below it that were
        // skipped have no source.
        EXPECT_EQ(mixer.inputCount(), 4);
        EXPECT_EQ(mixer.inputSource(0), nullptr);
    }
}

TEST(DspNodes, AVolumeChangeGlidesInsteadOfStepping) {
    const std::size_t total = 4096;
    SignalNode source(std::vector<float>(total, 1.0f), std::vector<float>(total, 1.0f));
    MixerNode mixer("mixer");
    mixer.connectInput(0, source);
    source.prepare(kRate, kMaxBlock);
    mixer.prepare(kRate, kMaxBlock);
    // Plays at full volume first, so the change that follows starts from a settled level of 1.
    renderInBlocks(source, mixer, 512, {512});
    mixer.setOutputVolume(0.0f);
    // With a constant input of 1 the output is the gain itself. The source holds 4096 frames and
    // only 2560 are rendered, so the fall to zero cannot come from its running out.
    const Stereo out = renderInBlocks(source, mixer, 2048, {256});
    // The step from the level before the change to the first new frame lies outside the loop and
    // is taken here.
    float largestStep = 1.0f - out.left[0];
    for (std::size_t i = 1; i < out.left.size(); ++i) largestStep = std::max(largestStep, out.left[i - 1] - out.left[i]);
    EXPECT_LT(largestStep, 0.01f);                  // no step
    EXPECT_LT(out.left[static_cast<std::size_t>(0.025 * kRate)], 0.01f);  // but gone within 25 ms
}

}  // namespace
