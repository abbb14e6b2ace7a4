/*
 * Builds the node graph once, in the constructor, and prepares it for playback. buildGraph sets
 * the fixed effect levels, links buses and effects, then creates each voice's players and links
 * them to their bus. The graph keeps the nodes; the reference members and the pools only point
 * into it.
 */
#include "audio/MixGraph.h"

namespace corvatune {

MixGraph::MixGraph(PcmFormat mono, PcmFormat stereo, FinishedBufferSink& sink)
    : drumBus(graph_.attach<MixerNode>("drumBus")),
      bassBus(graph_.attach<MixerNode>("bassBus")),
      musicBus(graph_.attach<MixerNode>("musicBus")),
      reverbSend(graph_.attach<MixerNode>("reverbSend")),
      delayL(graph_.attach<DelayNode>("delayL")),
      delayR(graph_.attach<DelayNode>("delayR")),
      delayLBus(graph_.attach<MixerNode>("delayLBus")),
      delayRBus(graph_.attach<MixerNode>("delayRBus")),
      reverb(graph_.attach<ReverbNode>("reverb")),
      idleBus(graph_.attach<MixerNode>("idleBus")),
      mainMixer(graph_.mainMixer()),
      limiter(graph_.attach<PeakLimiterNode>("limiter")) {
    buildGraph(mono, stereo, sink);
    // Comes after buildGraph so that the players, which are attached there, are prepared as well.
    prepare(stereo.sampleRate, AudioStreamFormat::kMaxFramesPerBlock);
}

void MixGraph::buildGraph(PcmFormat mono, PcmFormat stereo, FinishedBufferSink& sink) {
    for (DelayNode* delay : {&delayL, &delayR}) {
        // Fully wet, because the music bus also reaches idleBus directly and would otherwise be
        // heard twice undelayed.
        delay->setWetDryMix(100.0);
        // Each repeat returns at 30 percent of the one before, less what the low-pass removes: 1,
        // 0.3, 0.09.
        delay->setFeedback(30.0);
        delay->setLowPassCutoff(3500.0);
    }
    delayL.setDelayTime(0.3);
    delayR.setDelayTime(0.2);
    delayLBus.setPan(-0.85f);
    delayLBus.setOutputVolume(0.34f);
    delayRBus.setPan(0.85f);
    delayRBus.setOutputVolume(0.34f);
    reverb.setWetDryMix(100.0);

    graph_.link(drumBus, {&idleBus});
    graph_.link(bassBus, {&idleBus});
    graph_.link(musicBus, {&idleBus, &delayL, &delayR});
    graph_.link(delayL, {&delayLBus});
    graph_.link(delayR, {&delayRBus});
    graph_.link(delayLBus, {&idleBus});
    graph_.link(delayRBus, {&idleBus});
    graph_.connect(reverbSend, reverb);
    graph_.link(reverb, {&idleBus});
    graph_.link(idleBus, {&mainMixer});
    graph_.connect(mainMixer, limiter);
    graph_.setOutput(limiter);

    // Indexed by the numeric value of layout.bus, so this order must match that enumeration.
    MixerNode* const buses[] = {&drumBus, &bassBus, &musicBus};
    for (Voice voice : kAllVoices) {
        const VoiceLayout& layout = MixGraph::layout(voice);
        const std::uint32_t channels = layout.channels == 1 ? mono.channelCount : stereo.channelCount;
        std::vector<PlayerNode*>& pool = pools_[voiceIndex(voice)];
        for (int i = 0; i < layout.players; ++i) {
            const std::string name = "player." + std::to_string(voiceIndex(voice)) + "." + std::to_string(i);
            PlayerNode& player = graph_.attach<PlayerNode>(name, channels, sink);
            // The bus goes first, so inputs[0] belongs to it and inputs[1], when present, to the
            // reverb send.
            std::vector<AudioNode*> destinations = {buses[static_cast<std::size_t>(layout.bus)]};
            if (layout.reverbSend > 0.0f) destinations.push_back(&reverbSend);
            const std::vector<int> inputs = graph_.link(player, destinations);
            // Set on the send's input for this player, so voices can differ in reverb amount while
            // sharing one send.
            if (layout.reverbSend > 0.0f) reverbSend.setInputVolume(inputs[1], layout.reverbSend);
            // Creation order is the index that player() takes, from 0 to layout.players - 1.
            pool.push_back(&player);
        }
    }
}

}  // namespace corvatune
