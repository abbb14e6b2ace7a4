#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "music/ScoreListener.h"
#include "replay/ReplaySynth.h"

namespace corvatune {

/// A list of scheduled hits as JSON Lines, one `encodeReplayHit` line per hit. A replay hands
/// its hits to `write`; a live run lets it hear the score, and then a hit's time is host-clock
/// seconds (CLOCK_MONOTONIC) and its step counts the steps begun since the start.
///
/// Thread-safety: `open`, `close` and `discard` on the owning thread; `write` and the listener
/// calls on one thread at a time (the conductor's queue), never while the owner closes it.
class HitListFile final : public ScoreListener {
public:
    HitListFile() = default;
    ~HitListFile() override;
    HitListFile(const HitListFile&) = delete;
    HitListFile& operator=(const HitListFile&) = delete;

    /// Creates or truncates the file; false when it cannot.
    bool open(const std::string& path);
    void write(const ReplayHit& hit);
    void stepBegins(const ScoreStep& step) override;
    void hit(const ScoreHit& hit) override;
    /// Completes the file; false when a write failed.
    bool close();
    /// Closes and removes the file.
    void discard();

    const std::string& path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool failed_ = false;
    std::int64_t step_ = -1;
};

}  // namespace corvatune
