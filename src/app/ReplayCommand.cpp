#include "app/ReplayCommand.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/WavFileWriter.h"
#include "replay/TraceReader.h"
#include "replay/TraceReplay.h"

namespace corvatune {
namespace {

int complain(const std::string& line, int status) {
    std::fprintf(stderr, "corvatune: %s\n", line.c_str());
    return status;
}

/// The hits file: one line per hit, removed again when the replay fails.
class HitsFile {
public:
    ~HitsFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    bool open(const std::string& path) {
        path_ = path;
        file_ = std::fopen(path.c_str(), "w");
        return file_ != nullptr;
    }
    void write(const ReplayHit& hit) {
        if (file_ == nullptr) return;
        const std::string line = encodeReplayHit(hit) + "\n";
        failed_ = failed_ || std::fwrite(line.data(), 1, line.size(), file_) != line.size();
    }
    bool close() {
        if (file_ == nullptr) return true;
        const bool ok = !failed_ && std::fflush(file_) == 0 && std::fclose(file_) == 0;
        file_ = nullptr;
        return ok;
    }
    void discard() {
        close();
        if (!path_.empty()) std::remove(path_.c_str());
    }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool failed_ = false;
};

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

int replay(const ReplayOptions& options) {
    std::ifstream trace(options.tracePath, std::ios::binary);
    if (!trace) return complain("cannot read " + options.tracePath, 1);
    if (sameFile(options.outPath, options.tracePath) || (options.hitsPath && sameFile(*options.hitsPath, options.tracePath))) {
        return complain("the replay would overwrite its own trace " + options.tracePath, 2);
    }
    if (const std::string problem = TraceReader::check(trace); !problem.empty()) {
        return complain(options.tracePath + " " + problem, 2);
    }
    trace.clear();
    trace.seekg(0);
    TraceReader reader(trace);
    TraceHeader header;
    if (!reader.readHeader(header)) return complain(options.tracePath + " " + reader.error(), 2);

    WavFileWriter wav;
    if (!wav.open(options.outPath, kReplaySampleRate, 2)) {
        return complain("cannot write " + options.outPath + ": " + wav.error(), 1);
    }
    HitsFile hits;
    if (options.hitsPath && !hits.open(*options.hitsPath)) {
        wav.discard();
        return complain("cannot write " + *options.hitsPath, 1);
    }
    ReplaySinks sinks;
    sinks.audio = [&wav](const float* const* channels, std::size_t frames) { return wav.write(channels, frames); };
    if (options.hitsPath) sinks.hits = [&hits](const ReplayHit& hit) { hits.write(hit); };

    const auto started = std::chrono::steady_clock::now();
    const ReplayResult result = replayTrace(header, reader, sinks);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const bool hitsWritten = hits.close();
    if (!result.ok || !hitsWritten || !wav.close()) {
        const std::string why = !result.ok ? result.error : !hitsWritten ? "cannot write " + *options.hitsPath
                                                                        : "cannot write " + options.outPath + ": " + wav.error();
        wav.discard();
        hits.discard();
        return complain("the replay failed: " + why, 1);
    }
    const double seconds = static_cast<double>(result.frames) / kReplaySampleRate;
    std::printf("Replayed %lld steps: %.2f s of audio to %s in %.2f s (%.0fx real time)\n",
                static_cast<long long>(result.steps), seconds, options.outPath.c_str(), took,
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
    options.outPath = command.value("out").value_or("");
    options.hitsPath = command.value("hits");
    if (options.outPath.empty()) {
        error = "--replay needs --out MIX.wav";
        return std::nullopt;
    }
    return options;
}

int runReplay(const CommandLine& command) {
    std::string error;
    const auto options = parseReplayOptions(command, error);
    if (!options) return complain(error, 2);
    return replay(*options);
}

}  // namespace corvatune
