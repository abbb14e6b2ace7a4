/*
 * Checks the rendered keys, bass and pad buffers by format, frame count, peak level and silence at
 * their edges. Some tests call renderSound directly; the length tests go through a SoundLibrary,
 * so each row also shows the key its length was filed under. Each kind has its own peak, 0.8 for
 * keys, 0.92 for bass and 0.7 for pads, and an empty chord stays at zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "BufferChecks.h"
#include "audio/SoundLibrary.h"
#include "audio/TonalSynthesis.h"
#include "platform/VirtualTimeline.h"

using namespace corvatune;
using corvatune::testing::peakOf;

TEST(TonalSynthesis, KeysHarmonicCount) {
    struct Case {
        int midi;
        int harmonics;
    };
    // 16 kHz over the fundamental, truncated, within 4 … 28.
    const Case cases[] = {{69, 28}, {105, 4}, {93, 9}, {81, 18}, {127, 4}, {0, 28}, {100, 6}};
    // MIDI 93 is 1760 Hz, and 16000 / 1760 = 9.09 gives 9. MIDI 69 at 440 Hz would give 36 and is
    // held at 28; MIDI 127 at about 12.5 kHz would give 1 and is raised to 4.
    for (const Case& c : cases) EXPECT_EQ(synthesis::keysHarmonicCount(c.midi), c.harmonics) << "MIDI " << c.midi;
}

TEST(TonalSynthesis, KeysNoteIsStereoWithAJointPeak) {
    for (int midi : {45, 69, 105}) {
        SCOPED_TRACE(midi);
        const SharedPcmBuffer keys = renderSound(SoundKey::lead(midi));
        EXPECT_EQ(keys->format(), PcmFormat::standard(2));
        // 0.8 s at 44100 frames per second, whatever the note.
        EXPECT_EQ(keys->frameLength(), 35280u);
        EXPECT_NEAR(peakOf(*keys), 0.8f, 1e-6f);
        EXPECT_EQ(keys->channelData(0)[0], 0.0f) << "the attack starts from silence";
        // The voices are panned apart, so the channels differ.
        EXPECT_NE(keys->channelData(0)[1000], keys->channelData(1)[1000]);
    }
}

TEST(TonalSynthesis, BassLengthFollowsTheQuantisedKey) {
    struct Case {
        double seconds;
        const char* key;
        std::uint32_t frames;  // (length + 0.06) · 44100 in float arithmetic, truncated
    };
    // The 0.06 s is added after quantising: 0.01 s becomes 0.15, and 0.21 · 44100 = 9261. For 1.0
    // s the exact product is 46746, but in float it falls just below and truncates to 46745, so a
    // change to double or to rounding shows in that row.
    const Case cases[] = {
        {0.5, "bass-36-50", 24696},  {0.01, "bass-36-15", 9261},  {3.0, "bass-36-160", 73206},
        {0.124, "bass-36-15", 9261}, {0.126, "bass-36-15", 9261}, {1.0, "bass-36-100", 46745},
    };
    VirtualTimeline timeline;
    const auto background = timeline.makeQueue("background");
    SoundLibrary library(*background);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const SharedPcmBuffer bass = library.bass(36, c.seconds);
        EXPECT_EQ(bass->format(), PcmFormat::standard(1));
        EXPECT_EQ(bass->frameLength(), c.frames);
        EXPECT_EQ(library.mainCache().find(c.key), bass);
        EXPECT_EQ(bass->channelData(0)[0], 0.0f);
        EXPECT_NEAR(peakOf(*bass), 0.92f, 1e-6f);
    }
}

TEST(TonalSynthesis, PadLengthAndChannels) {
    struct Case {
        double seconds;
        const char* key;
        std::uint32_t frames;
    };
    // Unlike the bass, a pad gets no extra tail: its frames are exactly the rounded seconds times
    // 44100.
    const Case cases[] = {{7.4, "pad-57.60.64-7", 7 * 44100}, {1.0, "pad-57.60.64-2", 2 * 44100},
                          {2.5, "pad-57.60.64-3", 3 * 44100}};
    VirtualTimeline timeline;
    const auto background = timeline.makeQueue("background");
    SoundLibrary library(*background);
    const std::vector<int> chord = {57, 60, 64};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const SharedPcmBuffer pad = library.pad(chord, c.seconds);
        EXPECT_EQ(pad->format(), PcmFormat::standard(2));
        EXPECT_EQ(pad->frameLength(), c.frames);
        EXPECT_EQ(library.padCache().find(c.key), pad);
        EXPECT_NEAR(peakOf(*pad), 0.7f, 1e-6f);
        // The release ends with the buffer: one frame before its end the pad is all but silent.
        EXPECT_LT(std::fabs(pad->channelData(0)[c.frames - 1]), 1e-6f);
        EXPECT_LT(std::fabs(pad->channelData(1)[c.frames - 1]), 1e-6f);
    }
}

// The fourth note, 65, changes the key but not the audio, so the two chords are separate cache
// entries with identical samples.
TEST(TonalSynthesis, PadSoundsOnlyTheFirstThreeNotesButKeysOnAll) {
    const SoundKey triad = SoundKey::pad({53, 57, 60}, 3);
    const SoundKey seventh = SoundKey::pad({53, 57, 60, 65}, 3);
    EXPECT_NE(triad.text(), seventh.text());
    EXPECT_TRUE(corvatune::testing::bitIdentical(*renderSound(triad), *renderSound(seventh)));
}

// With no notes there is no peak to bring to 0.7, yet the buffer still has its full two seconds,
// 88200 frames.
TEST(TonalSynthesis, EmptyChordIsSilence) {
    const SharedPcmBuffer pad = renderSound(SoundKey::pad({}, 2));
    EXPECT_EQ(pad->frameLength(), 2u * 44100u);
    EXPECT_EQ(peakOf(*pad), 0.0f);
}
