#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "music/Scale.h"

namespace corvatune {

/// The harmony every voice shares: pitch-class names, the fixed i–VI–III–VII progression in
/// minor, and the pure functions that turn a root pitch class (0–11) and a chord index (reduced
/// modulo 4; callers pass non-negative values) into MIDI notes and chord names.
/// Thread-safety: pure functions and constants, any thread.
class Music {
public:
    Music() = delete;

    struct Chord {
        int offset;  ///< semitones above the root
        bool minor;
    };

    /// Index = pitch class; the sharp is U+266F MUSIC SHARP SIGN.
    static constexpr std::array<std::string_view, 12> noteNames = {
        "C", "C\u266F", "D", "D\u266F", "E", "F", "F\u266F", "G", "G\u266F", "A", "A\u266F", "B"};
    static constexpr std::array<Chord, 4> progression = {{{0, true}, {8, false}, {3, false}, {10, false}}};

    /// Root, third, fifth and octave of the chord from MIDI 48 up.
    static std::array<int, 4> chordNotes(int root, int index);
    /// For example "Am", "F".
    static std::string chordName(int root, int index);
    /// Two octaves of the scale from MIDI 48 + root, then the top root.
    static std::vector<int> leadNotes(int root, Scale scale);
    /// The eight melody keys: the first eight lead notes of a pentatonic scale, every other lead
    /// note (a chain of thirds) of a seven-note scale.
    static std::array<int, 8> melodyNotes(int root, Scale scale);
    /// The chord root in the bass register, MIDI 28 (E1) to 39.
    static int bassNote(int root, int index);
    /// Octave up, fifth, minor seventh, third: the intervals a bass note may move by, in this order.
    static std::array<int, 4> bassMoves(int index);
};

}  // namespace corvatune
