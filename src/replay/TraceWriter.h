#pragma once

#include <cstdio>
#include <string>

#include "replay/TraceFormat.h"

namespace corvatune {

/// Writes a trace file line by line through a buffered stream. Failures never throw: the first
/// one is kept in `error()` and later writes do nothing.
/// Thread-safety: one thread at a time (the capture serialises its callers).
class TraceWriter {
public:
    TraceWriter() = default;
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    /// Creates or truncates `path`.
    bool open(const std::string& path);
    bool writeHeader(const TraceHeader& header) { return writeLine(encodeTraceHeader(header)); }
    bool writeStep(const SystemMetrics& metrics) { return writeLine(encodeTraceStep(metrics)); }
    bool writeChange(const SettingsChange& change) { return writeLine(encodeTraceChange(change)); }
    /// Flushes and closes; false when anything failed on the way.
    bool close();

    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    bool writeLine(const std::string& line);
    bool fail(const std::string& what);

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string error_;
};

}  // namespace corvatune
