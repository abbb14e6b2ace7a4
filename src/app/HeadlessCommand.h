#pragma once

#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "music/Instrument.h"
#include "music/LiveSnapshot.h"
#include "sensing/PrometheusPoller.h"
#include "sensing/StressLevel.h"

namespace corvatune {

/// `corvatune --headless [--duration S] [--record FILE] [--capture TRACE.jsonl] [--stress LEVEL
/// [--stress-from S] [--stress-for S]] [--midi SONG.mid] [--hits HITS.jsonl] [--midi-out]`: the
/// same engine and settings as the window, without a window. It plays on the default output with
/// a live status line once per bar; `--record` also writes the master output to a sound file
/// (WAV, FLAC, Ogg Vorbis, Opus or MP3, as its extension says; any other extension is refused
/// before anything plays), `--capture` a trace that `--replay` plays again, `--stress` runs the
/// built-in stress test for a while, `--midi` writes every hit to a MIDI file as it plays, `--hits`
/// lists every hit, `--midi-out` plays every hit live on a JACK MIDI port (without a JACK server it
/// says so and plays on). On a machine with no audio output it plays silently in real time and records to a
/// file whose name it prints.
/// Main thread only.

struct HeadlessOptions {
    std::optional<double> durationSeconds;  ///< nothing = until Ctrl+C or SIGTERM
    std::optional<std::string> recordPath;
    std::optional<std::string> capturePath;  ///< a trace of every step's figures and settings
    std::optional<std::string> midiPath;     ///< every hit as a Standard MIDI File
    std::string outputName;                  ///< the sound server's output to play on; "" the default
    std::optional<std::string> hitsPath;     ///< every hit as a line of JSON, at host-clock seconds
    bool midiOut = false;                    ///< every hit live on a JACK MIDI port
    /// The built-in stress test, from `stressFrom` seconds after the start for `stressFor`
    /// seconds (nothing = to the end).
    std::optional<StressLevel> stress;
    double stressFrom = 0;
    std::optional<double> stressFor;
    std::optional<PrometheusPoller::Options> fleet;  ///< `--prometheus`: the fleet's figures instead of this computer's
};

/// The options of a `--headless` command line; on failure `error` holds one line saying what was wrong.
std::optional<HeadlessOptions> parseHeadlessOptions(const CommandLine& command, std::string& error);

/// "corvatune-YYYYmmdd-HHMMSS.wav" for the local time `when`.
std::string defaultRecordingName(std::time_t when);

/// The status line of one bar: bar, chord, tempo, load, idle and the muted instruments.
std::string formatHeadlessStatus(const LiveSnapshot& snap, const std::set<Instrument>& muted);

/// Runs the command; returns the exit status (0 when it ends by its duration or a signal, 1 for
/// a recording or engine failure, 2 for bad arguments).
int runHeadless(const CommandLine& command, int argc, char** argv);

}  // namespace corvatune
