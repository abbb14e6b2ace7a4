#pragma once

#include <functional>
#include <memory>

#include "audio/SynthControl.h"
#include "music/Conductor.h"
#include "platform/Clock.h"
#include "platform/DispatchQueue.h"
#include "platform/PcmBuffer.h"
#include "platform/audio/AudioBackend.h"
#include "sensing/StressTester.h"

namespace corvatune {

class LiveState;

/// How the application model gets its engine parts: the program's real ones (a synth engine on
/// an audio output, a conductor on its own queue measuring the live machine), or a test's
/// (a recording synth and a conductor on virtual time).
///
/// Thread-safety: each function is called once, on the thread that builds the model.
struct EngineFactory {
    using OutputConsumer = std::function<void(SharedPcmBuffer)>;

    /// Where an engine sends its sound: the back end and a serial queue for the ducker whose
    /// clock is the one the back end's block times are on.
    struct AudioOutput {
        std::unique_ptr<AudioBackend> backend;
        std::unique_ptr<DispatchQueue> duckerQueue;

        /// `backend` with the program's own ducker queue.
        static AudioOutput on(std::unique_ptr<AudioBackend> backend);
    };

    /// The host clock of frame reads; it must outlive the model.
    const Clock* clock = nullptr;
    std::function<std::unique_ptr<SynthControl>(PcmFormat mono, PcmFormat stereo)> makeSynth;
    /// Installs the output-tap consumer on what `makeSynth` made; may be empty (no output tap).
    std::function<void(SynthControl& synth, OutputConsumer consumer)> installOutputTap;
    std::function<std::shared_ptr<Conductor>(SynthControl& synth, LiveState& live, Conductor::Post post)>
        makeConductor;
    std::function<std::unique_ptr<StressTester>()> makeStresser;

    /// Changes the conductor's parts before it is built (a trace capture wraps its figures).
    using ConductorAdjustment = std::function<void(Conductor::Parts&)>;
    /// The program's engine on the default audio output device.
    static EngineFactory forDefaultOutput(ConductorAdjustment adjustConductor = {});

    /// The program's engine on `output`.
    static EngineFactory forOutput(AudioOutput output, ConductorAdjustment adjustConductor = {});
};

}  // namespace corvatune
