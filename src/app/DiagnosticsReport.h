#pragma once

#include <QTimer>
#include <string>

namespace corvatune {

class AppModel;

/// What went wrong quietly while the program ran, for soak runs and fault hunting; the program
/// never logs otherwise. With CORVATUNE_DIAGNOSTICS=1 it prints one line to standard error once a
/// second and once more at exit:
///
///     diagnostics late-steps=0 resyncs=0 underruns=0 playing=yes sound-cache-kib=5120 heap-free-kib=900 frames=1234 frames-at-ms=5316021 visuals=yes mode=full error=
///
/// late-steps: steps handed to the engine after their time; resyncs: stalls after which the
/// clock skipped ahead; underruns: blocks the audio device ran dry for; playing: the transport
/// state; sound-cache-kib: the memory the rendered sounds are kept in (bounded, growing as new
/// notes and lengths are heard); heap-free-kib: what the allocator keeps free for reuse (the
/// holes that freed sounds leave count in the resident size, yet are no growth); frames (the
/// window only): frames painted so far; frames-at-ms (the window only): when they were counted,
/// in milliseconds of CLOCK_MONOTONIC, so that a reader can take frame rates between lines
/// without its own delays in reading them; visuals (the window only): whether the pictures and the
/// output analysis run (they stop while the window is unseen); mode (the window only): the
/// player shown, full or mini; error: the message shown to the user, empty when none (always
/// last, so it may hold spaces).
///
/// The lines go to a copy of standard error taken at construction, so that they survive the
/// moments the audio back end silences standard error while it probes devices.
/// Main thread only.
class DiagnosticsReport {
public:
    /// True when the environment asks for the report (CORVATUNE_DIAGNOSTICS=1).
    static bool requested();

    /// Starts reporting on `model` once a second (needs a running event loop); `countFrames`
    /// adds the frames the window painted.
    DiagnosticsReport(const AppModel& model, bool countFrames);
    ~DiagnosticsReport();
    DiagnosticsReport(const DiagnosticsReport&) = delete;
    DiagnosticsReport& operator=(const DiagnosticsReport&) = delete;

    /// Prints one line now.
    void report() const;
    /// The line `report` prints, without the newline.
    std::string line() const;

private:
    const AppModel& model_;
    bool countFrames_;
    int fd_;
    QTimer timer_;
};

}  // namespace corvatune
