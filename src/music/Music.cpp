/*
 * Turns a root pitch class with a chord index or a scale into MIDI notes and chord names. Chord
 * notes, names and bass roots share one pitch-class lookup, so they agree for the same root and
 * index.
 */
#include "music/Music.h"

#include <algorithm>

namespace corvatune {
namespace {

const Music::Chord& chordAt(int index) { return Music::progression[static_cast<std::size_t>(index % 4)]; }

int chordPitchClass(int root, int index) { return (root + chordAt(index).offset) % 12; }

int third(int index) { return chordAt(index).minor ? 3 : 4; }

}  // namespace

std::array<int, 4> Music::chordNotes(int root, int index) {
    const int base = 48 + chordPitchClass(root, index);
    return {base, base + third(index), base + 7, base + 12};
}

std::string Music::chordName(int root, int index) {
    std::string name(noteNames[static_cast<std::size_t>(chordPitchClass(root, index))]);
    if (chordAt(index).minor) name += "m";
    return name;
}

std::vector<int> Music::leadNotes(int root, Scale scale) {
    const auto steps = intervals(scale);
    std::vector<int> notes;
    notes.reserve(steps.size() * 2 + 1);
    for (const int step : steps) notes.push_back(48 + root + step);
    for (const int step : steps) notes.push_back(60 + root + step);
    notes.push_back(72 + root);
    return notes;
}

std::array<int, 8> Music::melodyNotes(int root, Scale scale) {
    const std::vector<int> lead = leadNotes(root, scale);
    // Five-note scales use lead notes 0 to 7; seven-note scales use 0, 2, up to 14, so their last
    // key is the top root.
    const std::size_t stride = intervals(scale).size() > 6 ? 2 : 1;
    std::array<int, 8> keys{};
    for (std::size_t key = 0; key < keys.size(); ++key) keys[key] = lead[std::min(key * stride, lead.size() - 1)];
    return keys;
}

// Adding 8 before the wrap puts E lowest: pitch class 4 gives 28, while 3 gives 11 + 28 = 39.
int Music::bassNote(int root, int index) { return (chordPitchClass(root, index) + 8) % 12 + 28; }

std::array<int, 4> Music::bassMoves(int index) { return {12, 7, 10, third(index)}; }

}  // namespace corvatune
