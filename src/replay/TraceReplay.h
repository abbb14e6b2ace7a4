#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "music/ScoreListener.h"
#include "replay/ReplaySynth.h"
#include "replay/TraceReader.h"

namespace corvatune {

/// Plays a trace again, offline and faster than real time: the real conductor, sound library,
/// synth engine graph and ducker run on an offline back end under virtual time, with the trace's
/// figures fed to the steps in order instead of the system monitor. It starts as play does (step
/// 0 of bar 0, tempo 78, a fresh idle detector) with the engine live at virtual time 0, so the
/// first step starts at 0.25 s, and it ends once the sound of the last step has decayed. The
/// same trace always renders to the same samples and hits.
///
/// Thread-safety: `replayTrace` runs everything on the calling thread (the output tap's own
/// thread aside, which only sees finished blocks).

struct ReplaySinks {
    /// Receives each rendered block of the master output, stereo at 44,100 Hz; false stops
    /// the replay (a failed write).
    std::function<bool(const float* const* channels, std::size_t frames)> audio;
    /// Receives each hit in scheduling order; may be empty.
    ReplayHitSink hits;
    /// Hears the same steps and hits (host-clock seconds, the first step at kReplayFirstStepTime);
    /// may be null.
    ScoreListener* score = nullptr;
};

struct ReplayResult {
    bool ok = false;
    std::string error;           ///< when not ok: one line saying why
    std::int64_t steps = 0;      ///< steps of the trace that were played
    std::int64_t frames = 0;     ///< frames handed to the audio sink
};

inline constexpr double kReplaySampleRate = 44100.0;
inline constexpr double kReplayFirstStepTime = 0.25;

/// `reader` must have read the header already (`header`).
ReplayResult replayTrace(const TraceHeader& header, TraceReader& reader, const ReplaySinks& sinks);

}  // namespace corvatune
