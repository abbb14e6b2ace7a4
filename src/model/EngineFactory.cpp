/*
 * Fills a factory with functions that build the real engine when the model calls them. The audio
 * output exists beforehand and waits in a closure, whereas the conductor's queue and figures are
 * made during its own call. The tap and the conductor both take the synth by reference, so
 * `makeSynth` has to run first.
 */
#include "model/EngineFactory.h"

#include "audio/SynthEngine.h"
#include "platform/HostClock.h"
#include "platform/ThreadedQueue.h"
#include "platform/audio/DefaultOutput.h"
#include "music/FigureSources.h"

namespace corvatune {

EngineFactory::AudioOutput EngineFactory::AudioOutput::on(std::unique_ptr<AudioBackend> backend) {
    return {std::move(backend), std::make_unique<ThreadedQueue>("corvatune.ducker", QualityOfService::userInteractive)};
}

EngineFactory EngineFactory::forDefaultOutput(ConductorAdjustment adjustConductor) {
    return forOutput(AudioOutput::on(openDefaultOutput(MissingOutput::reportOnStart).backend), std::move(adjustConductor));
}

EngineFactory EngineFactory::forOutput(AudioOutput output, ConductorAdjustment adjustConductor) {
    // std::function must be copyable: the output waits in a shared holder until the synth takes it.
    auto pending = std::make_shared<AudioOutput>(std::move(output));
    EngineFactory factory;
    factory.clock = &HostClock::shared();
    factory.makeSynth = [pending](PcmFormat mono, PcmFormat stereo) -> std::unique_ptr<SynthControl> {
        // Moves the output out of the holder, so this works once: a second call would pass null
        // pointers.
        return std::make_unique<SynthEngine>(mono, stereo, std::move(pending->backend),
                                             std::move(pending->duckerQueue));
    };
    factory.installOutputTap = [](SynthControl& synth, OutputConsumer consumer) {
        // The cast is unchecked and relies on the synth coming from `makeSynth` above; a factory
        // with another synth needs its own tap function.
        static_cast<SynthEngine&>(synth).setOnBuffer(std::move(consumer));
    };
    factory.makeConductor = [adjust = std::move(adjustConductor)](SynthControl& synth, LiveState& live,
                                                                  Conductor::Post post) {
        Conductor::Source figures = thisComputersFigures();
        // The figures are moved out member by member, so `figures` must not be used after this.
        Conductor::Parts parts{
            .engine = synth,
            .live = live,
            .queue = std::make_unique<ThreadedQueue>("corvatune.conductor", QualityOfService::userInteractive),
            .postReport = std::move(post),
            .background = ThreadedQueue::background(),
            .monitor = std::move(figures.monitor),
            .roles = std::move(figures.roles),
            .rolesForCount = std::move(figures.rolesForCount),
        };
        // Runs when the parts are complete but not yet handed over, so it can wrap or replace any
        // of them. The test is needed because calling an empty `std::function` throws.
        if (adjust) adjust(parts);
        return Conductor::make(std::move(parts));
    };
    factory.makeStresser = [] { return std::make_unique<StressTester>(); };
    return factory;
}

}  // namespace corvatune
