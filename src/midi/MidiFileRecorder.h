#pragma once

#include <mutex>
#include <string>

#include "midi/MidiScore.h"
#include "music/ScoreListener.h"

namespace corvatune {

/// Writes the score to a Standard MIDI File (see MidiScore). While it plays, the file is written
/// again at bar lines when `everyBar` is set, so that it always holds the music up to a recent
/// bar (a file written in place only grows): at every bar while it is small, at every n-th once
/// it is larger (one more bar per 256 KiB), so that a long session does not spend ever more time
/// writing on the conductor's queue. `finish` writes it whole one last time.
///
/// Thread-safety: `open`, `finish` and `discard` from the owning thread; the listener calls on
/// the conductor's queue. A mutex serialises the two. The recorder must outlive the conductor
/// that it hears.
class MidiFileRecorder final : public ScoreListener {
public:
    MidiFileRecorder() = default;
    ~MidiFileRecorder() override;
    MidiFileRecorder(const MidiFileRecorder&) = delete;
    MidiFileRecorder& operator=(const MidiFileRecorder&) = delete;

    /// Creates or truncates the file; false with `error()` set when it cannot.
    bool open(const std::string& path, bool everyBar);
    void stepBegins(const ScoreStep& step) override;
    void hit(const ScoreHit& hit) override;
    /// Writes the whole file and closes it; false with `error()` set when a write failed.
    bool finish();
    /// Closes and removes the file.
    void discard();

    const std::string& path() const { return path_; }
    std::string error() const;
    /// Note-ons so far (a pad's chord counts each note).
    std::int64_t notes() const;

private:
    bool writeLocked();

    mutable std::mutex mutex_;
    MidiScore score_;
    std::string path_;
    std::string error_;
    int fd_ = -1;
    bool everyBar_ = false;
    int barsUnwritten_ = 0;
    std::size_t lastSize_ = 0;
    std::int64_t notes_ = 0;
};

}  // namespace corvatune
