#pragma once

#include <array>
#include <vector>

#include "audio/AudioGraph.h"
#include "audio/DelayNode.h"
#include "audio/MixerNode.h"
#include "audio/PeakLimiterNode.h"
#include "audio/PlayerNode.h"
#include "audio/ReverbNode.h"
#include "audio/Voice.h"
#include "platform/PcmBuffer.h"
#include "platform/audio/AudioBackend.h"

namespace corvatune {

/// The synth engine's fixed mixing graph: the voices' player pools into the drum, bass and music
/// buses (plus the reverb send); the music bus into two delays returned hard left and right;
/// everything through the idle fader, the main mixer (master volume) and the peak limiter.
///
///   players → drumBus, bassBus, musicBus (+ reverbSend) → idleBus
///   musicBus → delayL → delayLBus (pan −0.85) → idleBus;  musicBus → delayR → delayRBus (+0.85) → idleBus
///   reverbSend → reverb → idleBus;  idleBus → main mixer → limiter → output
///
/// Thread-safety: built on construction; node parameters are atomics settable from any thread;
/// `render` and the players on the audio thread.
class MixGraph {
    // First member: the nodes below live in it.
    AudioGraph graph_;

public:
    /// A voice's pool, bus, reverb send and channels (its row of `kVoices`).
    using VoiceLayout = VoiceInfo;
    static constexpr const std::array<VoiceLayout, kVoiceCount>& layouts() { return kVoices; }
    static constexpr const VoiceLayout& layout(Voice voice) { return voiceInfo(voice); }

    MixGraph(PcmFormat mono, PcmFormat stereo, FinishedBufferSink& sink);

    void prepare(double sampleRate, std::uint32_t maxFrames) { graph_.prepare(sampleRate, maxFrames); }
    void reset() noexcept { graph_.reset(); }
    void render(const RenderContext& context) noexcept CORVATUNE_NONBLOCKING { graph_.render(context); }

    const AudioGraph& graph() const { return graph_; }
    PlayerNode& player(Voice voice, int index) { return *pools_[voiceIndex(voice)][static_cast<std::size_t>(index)]; }
    const std::vector<PlayerNode*>& pool(Voice voice) const { return pools_[voiceIndex(voice)]; }
    const std::array<std::vector<PlayerNode*>, kVoiceCount>& pools() const { return pools_; }

    MixerNode& drumBus;
    MixerNode& bassBus;
    MixerNode& musicBus;
    MixerNode& reverbSend;
    DelayNode& delayL;
    DelayNode& delayR;
    MixerNode& delayLBus;
    MixerNode& delayRBus;
    ReverbNode& reverb;
    MixerNode& idleBus;
    MixerNode& mainMixer;
    PeakLimiterNode& limiter;

private:
    void buildGraph(PcmFormat mono, PcmFormat stereo, FinishedBufferSink& sink);

    std::array<std::vector<PlayerNode*>, kVoiceCount> pools_;
};

}  // namespace corvatune
