#pragma once

#include "audio/SoundKey.h"
#include "audio/Voice.h"

namespace corvatune {

/// One step as the conductor begins it.
struct ScoreStep {
    double time = 0;      ///< host-clock seconds of its start
    double duration = 0;  ///< seconds, at its tempo
    int stepInBar = 0;    ///< 0 … 15
    int rootPC = 0;       ///< the key's root pitch class, 0 … 11
};

/// One hit the conductor hands to the synth engine: the hit stream hit lists and MIDI are made of.
struct ScoreHit {
    Voice voice = Voice::kick;
    SoundKey sound;            ///< what it plays: the drum, the note and its length, the chord
    float velocity = 0;        ///< as handed to the engine, 0 … 1
    double time = 0;           ///< host-clock seconds
    double soundSeconds = 0;   ///< how long its buffer sounds
};

/// Hears the score while it is played: every step as it begins (before its hits) and every hit in
/// the order it is scheduled. Muted voices schedule nothing and are not heard.
/// Thread-safety: called on the conductor's queue only.
class ScoreListener {
public:
    virtual ~ScoreListener() = default;
    virtual void stepBegins(const ScoreStep& step) = 0;
    virtual void hit(const ScoreHit& hit) = 0;
};

}  // namespace corvatune
