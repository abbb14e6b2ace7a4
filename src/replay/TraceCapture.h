#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "music/Conductor.h"
#include "replay/TraceWriter.h"
#include "sensing/MetricsSource.h"

namespace corvatune {

/// Records a performance as a trace: the header with the settings at the start, then, for every
/// step the conductor plays, a settings-change line when its settings moved since the last step
/// and the figures the step used. Idle polls are not recorded. Settings are read from the
/// conductor at each step (not from the caller), so a change lands exactly before the first
/// step that played with it.
///
/// Thread-safety: `open`, `begin`, `finish` and `attach` from the thread that owns the capture;
/// the hooks `attach` installs run on the conductor's queue. A mutex serialises the two. The
/// capture must outlive the conductor it is attached to.
class TraceCapture {
public:
    TraceCapture() = default;
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    /// Creates the trace file; false with `error()` set when it cannot.
    bool open(const std::string& path);
    /// Wraps the conductor's metrics source and installs its step hook; call while building it.
    void attach(Conductor::Parts& parts);
    /// Writes the header. Steps before it are not recorded: call it before play starts.
    void begin(const TraceHeader& header);
    /// Closes the file; false with `error()` set when any write failed.
    bool finish();

    const std::string& path() const { return writer_.path(); }
    std::string error() const;

private:
    class CapturingSource;

    void stepStarting(const MusicSettings& settings);
    void figuresSampled(const SystemMetrics& metrics);

    mutable std::mutex mutex_;
    TraceWriter writer_;
    bool begun_ = false;
    bool stepPending_ = false;
    MusicSettings lastSettings_;
};

}  // namespace corvatune
