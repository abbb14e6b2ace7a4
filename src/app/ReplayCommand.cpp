/*
 * Runs a trace through the replay and writes a sound file, a MIDI file and a hit list, as asked.
 * parseReplayOptions settles the paths; replay then opens the trace, checks it and reads its
 * header before ReplayOutputs creates a file. replayTrace feeds those files through ReplaySinks,
 * and they are closed on success or discarded on failure. Errors go through complain, which prints
 * one line and hands back the exit status.
 */
#include "app/ReplayCommand.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/HitListFile.h"
#include "midi/MidiFileRecorder.h"
#include "platform/SoundFileWriter.h"
#include "platform/SoundFormat.h"
#include "replay/TraceReader.h"
#include "replay/TraceReplay.h"

namespace corvatune {
namespace {

int complain(const std::string& line, int status) {
    std::fprintf(stderr, "corvatune: %s\n", line.c_str());
    return status;
}

// Compares the files themselves, so a link or another spelling of the path is found too. An output
// that does not exist yet sets the error code and counts as different.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

/// The files a replay writes, created before it starts and removed again when it fails.
struct ReplayOutputs {
    SoundFileWriter sound;
    HitListFile hits;
    MidiFileRecorder midi;

    /// Creates every file asked for; on failure removes those made and returns the complaint.
    std::string open(const ReplayOptions& options) {
        if (options.outPath && !sound.open(*options.outPath, kReplaySampleRate, 2)) {
            return "cannot write " + *options.outPath + ": " + sound.error();
        }
        if (options.hitsPath && !hits.open(*options.hitsPath)) {
            if (options.outPath) sound.discard();
            return "cannot write " + *options.hitsPath;
        }
        if (options.midiPath && !midi.open(*options.midiPath, false)) {
            if (options.outPath) sound.discard();
            hits.discard();
            return "cannot write " + *options.midiPath + ": " + midi.error();
        }
        return {};
    }
    /// Completes every file; the complaint when one failed.
    std::string close(const ReplayOptions& options) {
        std::string why;
        if (!hits.close()) why = "cannot write " + *options.hitsPath;
        // finish and close stand before why.empty() in these conditions, so they run even after an
        // earlier file failed; the first complaint is the one kept.
        if (options.midiPath && !midi.finish() && why.empty()) why = "cannot write " + *options.midiPath + ": " + midi.error();
        if (options.outPath && !sound.close() && why.empty()) why = "cannot write " + *options.outPath + ": " + sound.error();
        return why;
    }
    void discard(const ReplayOptions& options) {
        if (options.outPath) sound.discard();
        hits.discard();
        if (options.midiPath) midi.discard();
    }
};

bool writesOver(const ReplayOptions& options) {
    for (const auto& path : {options.outPath, options.hitsPath, options.midiPath}) {
        if (path && sameFile(*path, options.tracePath)) return true;
    }
    return false;
}

int replay(const ReplayOptions& options) {
    std::ifstream trace(options.tracePath, std::ios::binary);
    if (!trace) return complain("cannot read " + options.tracePath, 1);
    // Has to come before outputs.open, which would create its files over the trace.
    if (writesOver(options)) return complain("the replay would overwrite its own trace " + options.tracePath, 2);
    if (const std::string problem = TraceReader::check(trace); !problem.empty()) {
        return complain(options.tracePath + " " + problem, 2);
    }
    // A read that runs into the end of the file can leave the stream failed, and seekg does not
    // move a failed stream, so the state is cleared before rewinding for the real pass.
    trace.clear();
    trace.seekg(0);
    TraceReader reader(trace);
    TraceHeader header;
    if (!reader.readHeader(header)) return complain(options.tracePath + " " + reader.error(), 2);

    ReplayOutputs outputs;
    if (const std::string problem = outputs.open(options); !problem.empty()) return complain(problem, 1);
    ReplaySinks sinks;
    // Without a sound file each block counts as written, so a MIDI-only replay does not report a
    // failed write.
    sinks.audio = [&](const float* const* channels, std::size_t frames) {
        return !options.outPath || outputs.sound.write(channels, frames);
    };
    if (options.hitsPath) sinks.hits = [&outputs](const ReplayHit& hit) { outputs.hits.write(hit); };
    if (options.midiPath) sinks.score = &outputs.midi;

    const auto started = std::chrono::steady_clock::now();
    const ReplayResult result = replayTrace(header, reader, sinks);
    // Measured before the files are closed, so the printed speed leaves that time out.
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string closing = result.ok ? outputs.close(options) : std::string();
    // A failed close counts as a failed replay: the files asked for are discarded, even those
    // already completed.
    if (!result.ok || !closing.empty()) {
        outputs.discard(options);
        return complain("the replay failed: " + (result.ok ? closing : result.error), 1);
    }
    const double seconds = static_cast<double>(result.frames) / kReplaySampleRate;
    // At least one of the two is set: parseReplayOptions refuses a command line with neither.
    const std::string where = options.outPath ? *options.outPath : *options.midiPath;
    // For 120 s of music replayed in 4 s this prints 30x; a measured time of zero prints 0x
    // instead of dividing by it.
    std::printf("Replayed %lld steps: %.2f s of %s to %s in %.2f s (%.0fx real time)\n",
                static_cast<long long>(result.steps), seconds, options.outPath ? "audio" : "music", where.c_str(), took,
                took > 0 ? seconds / took : 0.0);
    return 0;
}

}  // namespace

std::optional<ReplayOptions> parseReplayOptions(const CommandLine& command, std::string& error) {
    if (command.entry == CommandLine::Entry::invalid) {
        error = command.error;
        return std::nullopt;
    }
    ReplayOptions options;
    options.tracePath = command.value("replay").value_or("");
    options.outPath = command.value("out");
    options.hitsPath = command.value("hits");
    options.midiPath = command.value("midi");
    if (!options.outPath && !options.midiPath) {
        error = "--replay needs --out MIX.wav or --midi SONG.mid";
        return std::nullopt;
    }
    // An empty text from checkSoundFormat means the format is accepted. A MIDI-only replay skips
    // this test, and error stays as runReplay passed it in, empty.
    if (options.outPath) error = checkSoundFormat(*options.outPath);
    if (!error.empty()) return std::nullopt;
    return options;
}

int runReplay(const CommandLine& command) {
    std::string error;
    const auto options = parseReplayOptions(command, error);
    if (!options) return complain(error, 2);
    return replay(*options);
}

}  // namespace corvatune
