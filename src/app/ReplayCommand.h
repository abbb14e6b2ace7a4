#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace corvatune {

/// `corvatune --replay TRACE.jsonl [--out MIX.wav] [--hits HITS.jsonl] [--midi SONG.mid]`: plays a
/// captured trace again offline, faster than real time, into a stereo sound file in the format its
/// extension names (see SoundFormat.h), and optionally lists every scheduled hit as JSON Lines and
/// writes them as a MIDI file (at least one of the sound file and the MIDI file is asked for). The whole trace is checked before anything is written: a
/// malformed trace is refused with its line number and nothing is created. Main thread only.

struct ReplayOptions {
    std::string tracePath;
    std::optional<std::string> outPath;
    std::optional<std::string> hitsPath;
    std::optional<std::string> midiPath;
};

/// The options of a `--replay` command line; on failure `error` holds one line saying what was wrong.
std::optional<ReplayOptions> parseReplayOptions(const CommandLine& command, std::string& error);

/// Runs the command; returns the exit status (0 done, 1 a file could not be read or written,
/// 2 bad arguments or a malformed trace).
int runReplay(const CommandLine& command);

}  // namespace corvatune
