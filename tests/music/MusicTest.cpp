// The harmony tables and note functions, and the instrument and scale vocabularies.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "music/Instrument.h"
#include "music/Music.h"
#include "music/Scale.h"

namespace corvatune {
namespace {

using ::testing::ElementsAre;

// The first argument is the root's pitch class, with 9 for A. Chord 0 is minor, 57 plus 0, 3, 7
// and 12; chord 1 is major, 53 plus 0, 4, 7 and 12. The progression has four chords, so index 4 is
// chord 0 again.
TEST(MusicTest, ChordNotesFollowTheProgressionAndWrapTheIndex) {
    EXPECT_THAT(Music::chordNotes(9, 0), ElementsAre(57, 60, 64, 69));  // A minor
    EXPECT_THAT(Music::chordNotes(9, 1), ElementsAre(53, 57, 60, 65));  // F major
    EXPECT_EQ(Music::chordNotes(9, 4), Music::chordNotes(9, 0));
}

TEST(MusicTest, ChordNames) {
    EXPECT_EQ(Music::chordName(9, 0), "Am");
    EXPECT_EQ(Music::chordName(9, 1), "F");
    EXPECT_EQ(Music::chordName(9, 2), "C");
    EXPECT_EQ(Music::chordName(9, 3), "G");
    // Chord 3 lies ten semitones above the root, so 11 + 10 = 21 wraps to pitch class 9, which is
    // A.
    EXPECT_EQ(Music::chordName(11, 3), "A");
    EXPECT_EQ(Music::chordName(1, 0), "C\u266Fm");  // the music sharp sign, not '#'
}

// The range 28 to 39 holds exactly twelve notes, so each pitch class has one place in it. D sharp
// stays at 39, while E, which would be 40, drops an octave to 28.
TEST(MusicTest, BassNotesLieBetweenE1AndDSharp2) {
    EXPECT_EQ(Music::bassNote(0, 0), 36);
    EXPECT_EQ(Music::bassNote(4, 0), 28);
    EXPECT_EQ(Music::bassNote(3, 0), 39);
    EXPECT_EQ(Music::bassNote(9, 1), 29);  // F
    for (int root = 0; root < 12; ++root) {
        for (int index = 0; index < 4; ++index) {
            EXPECT_GE(Music::bassNote(root, index), 28);
            EXPECT_LE(Music::bassNote(root, index), 39);
        }
    }
}

// The last move depends on the chord: 3 semitones over the minor chord 0, 4 over the major chord
// 1. Index 4 wraps to chord 0 and gets the minor third back.
TEST(MusicTest, BassMovesEndWithTheChordsThird) {
    EXPECT_THAT(Music::bassMoves(0), ElementsAre(12, 7, 10, 3));
    EXPECT_THAT(Music::bassMoves(1), ElementsAre(12, 7, 10, 4));
    EXPECT_THAT(Music::bassMoves(4), ElementsAre(12, 7, 10, 3));
}

// The count is twice the scale's steps plus one: 11 for five steps, 15 for seven. The closing root
// lies 24 above the first, here 57 and 81.
TEST(MusicTest, LeadNotesAreTwoOctavesAndTheTopRoot) {
    EXPECT_THAT(Music::leadNotes(9, Scale::minorPent), ElementsAre(57, 60, 62, 64, 67, 69, 72, 74, 76, 79, 81));
    EXPECT_EQ(Music::leadNotes(0, Scale::dorian).size(), 15u);
}

TEST(MusicTest, MelodyNotes) {
    struct Case {
        int root;
        Scale scale;
        std::array<int, 8> keys;
    };
    // Eight keys are filled differently by scale size. The five-note scale is climbed step by
    // step, while the seven-note scales take every other step: C phrygian goes 48, 51, 55, 58 and
    // ends on 72, two octaves up.
    const Case cases[] = {
        {9, Scale::minorPent, {57, 60, 62, 64, 67, 69, 72, 74}},
        {9, Scale::naturalMinor, {57, 60, 64, 67, 71, 74, 77, 81}},
        {11, Scale::minorPent, {59, 62, 64, 66, 69, 71, 74, 76}},
        {0, Scale::phrygian, {48, 51, 55, 58, 61, 65, 68, 72}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(displayName(c.scale));
        EXPECT_EQ(Music::melodyNotes(c.root, c.scale), c.keys);
    }
}

TEST(MusicTest, NoteNamesUseTheMusicSharpSign) {
    EXPECT_EQ(Music::noteNames[0], "C");
    // These are the three UTF-8 bytes of U+266F, the sign expected in chord names too.
    EXPECT_EQ(Music::noteNames[1], "C\xE2\x99\xAF");
    EXPECT_EQ(Music::noteNames[11], "B");
}

// Names are matched exactly, including case. Restoring a stored scale depends on the same
// spelling, so renaming a scale would make saved settings unreadable.
TEST(ScaleTest, DisplayNamesRoundTripExactly) {
    for (const Scale scale : kAllScales) EXPECT_EQ(scaleFromDisplayName(displayName(scale)), scale);
    EXPECT_EQ(scaleFromDisplayName("Natural Minor"), Scale::naturalMinor);
    EXPECT_FALSE(scaleFromDisplayName("dorian").has_value());
    EXPECT_FALSE(scaleFromDisplayName("").has_value());
}

TEST(ScaleTest, IntervalsStartAtTheRootAndAscend) {
    EXPECT_THAT(intervals(Scale::minorPent), ElementsAre(0, 3, 5, 7, 10));
    EXPECT_THAT(intervals(Scale::dorian), ElementsAre(0, 2, 3, 5, 7, 9, 10));
    for (const Scale scale : kAllScales) {
        const auto steps = intervals(scale);
        EXPECT_EQ(steps.front(), 0);
        EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    }
}

TEST(InstrumentTest, RawValuesAndLabels) {
    EXPECT_EQ(instrumentFromRaw(1), Instrument::bass);
    EXPECT_FALSE(instrumentFromRaw(6).has_value());
    EXPECT_FALSE(instrumentFromRaw(-1).has_value());
    EXPECT_EQ(label(Instrument::bass), "808");
}

}  // namespace
}  // namespace corvatune
