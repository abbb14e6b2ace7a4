#pragma once

#include <vector>

#include "music/ScoreListener.h"

namespace corvatune {

/// Hands the score to several listeners in the order they were added (a MIDI file and a live
/// MIDI output at once, say). Null listeners are skipped.
/// Thread-safety: `add` before the conductor starts; the listener calls on the conductor's queue.
class ScoreFanOut final : public ScoreListener {
public:
    void add(ScoreListener* listener) {
        if (listener != nullptr) listeners_.push_back(listener);
    }
    bool empty() const { return listeners_.empty(); }
    void stepBegins(const ScoreStep& step) override {
        for (ScoreListener* listener : listeners_) listener->stepBegins(step);
    }
    void hit(const ScoreHit& hit) override {
        for (ScoreListener* listener : listeners_) listener->hit(hit);
    }

private:
    std::vector<ScoreListener*> listeners_;
};

}  // namespace corvatune
