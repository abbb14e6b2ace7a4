/*
 * Stands between the conductor and the engine, checking before each sound call whether the trace
 * has run out. That flag is raised by the source's stepStarting, so the source must hear of a step
 * before its sounds are scheduled.
 */
#include "replay/ReplaySynth.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "platform/HostClock.h"
#include "replay/JsonLine.h"

namespace corvatune {

std::string_view voiceName(Voice voice) { return voiceInfo(voice).name; }

std::string encodeReplayHit(const ReplayHit& hit) {
    return formatJsonLine({{"step", hit.step},
                           {"time", hit.time},
                           {"voice", voiceName(hit.voice)},
                           {"velocity", static_cast<double>(hit.velocity)},
                           {"sound", hit.sound}});
}

ReplaySynth::ReplaySynth(SynthControl& engine, const ReplayMetricsSource& steps) : engine_(engine), steps_(steps) {}

void ReplaySynth::schedule(Voice voice, const SharedPcmBuffer& buffer, float velocity, std::int64_t hostTimeNanos) {
    if (steps_.pastEnd()) return;
    const double time = HostClock::toSeconds(hostTimeNanos);
    if (buffer) {
        // A later hit may end sooner: after one at 1 s lasting 2 s, one at 2.5 s lasting 0.1 s
        // leaves the end at 3 s.
        soundEnd_ = std::max(soundEnd_, time + buffer->frameLength() / buffer->format().sampleRate);
    }
    engine_.schedule(voice, buffer, velocity, hostTimeNanos);
}

void ReplaySynth::setGroove(double stepDuration) {
    if (!steps_.pastEnd()) engine_.setGroove(stepDuration);
}

void ReplaySynth::setIdleGain(float gain) {
    if (!steps_.pastEnd()) engine_.setIdleGain(gain);
}

void ReplaySynth::duck(double time, float depth) {
    if (!steps_.pastEnd()) engine_.duck(time, depth);
}

}  // namespace corvatune
