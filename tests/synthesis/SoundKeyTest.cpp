/*
 * Pins the text form of sound keys in both directions: parse turns text into parts, and text()
 * turns parts back into text. Keys built from a length in seconds are checked by the string they
 * print, so rounding and clamping show up in the same form that parse accepts. The tests share no
 * state and render no audio.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/SoundKey.h"

using namespace corvatune;

// The list holds the edges of each range: notes 0 and 127, bass lengths 15 and 160, pad lengths 2
// and 60, and a pad with an empty chord, which leaves two hyphens in a row.
TEST(SoundKey, EveryFormParsesAndPrintsBackTheSameText) {
    const char* const texts[] = {
        "kick", "snare", "clap", "hat1", "hat2", "ohat", "lead-0", "lead-69", "lead-127",
        "bass-36-15", "bass-36-50", "bass-127-160", "pad-57.60.64-7", "pad-53.57.60.65-2", "pad-60-60", "pad--3",
    };
    for (const char* text : texts) {
        const auto key = SoundKey::parse(text);
        ASSERT_TRUE(key.has_value()) << text;
        EXPECT_EQ(key->text(), text);
    }
}

// The forms shown to a user are made from the table of sounds: each drum must be named there and
// be accepted by that name, and the forms with notes follow the drums.
TEST(SoundKey, EveryDrumIsAcceptedByItsNameAndListedInTheForms) {
    const std::string forms = SoundKey::acceptedForms();
    const std::size_t notesFrom = forms.find("lead-NOTE");
    ASSERT_NE(notesFrom, std::string::npos) << forms;
    int drums = 0;
    for (const SoundInfo& sound : kSounds) {
        if (!isDrum(sound.kind)) continue;
        ++drums;
        const std::string name(sound.name);
        EXPECT_EQ(SoundKey::parse(name), SoundKey::drum(sound.kind)) << name;
        // A missing name fails here too: find then returns npos, the largest size_t, which is not
        // below notesFrom.
        EXPECT_LT(forms.find(name + ", "), notesFrom) << name << " in: " << forms;
    }
    // Without this, a table with no drums would skip the whole loop and pass.
    EXPECT_GT(drums, 0);
    EXPECT_EQ(forms.find(", ,"), std::string::npos) << forms;
}

TEST(SoundKey, ParsedPartsAndChannelCounts) {
    const auto pad = SoundKey::parse("pad-53.57.60.65-3");
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->kind, SoundKind::pad);
    EXPECT_EQ(pad->chord, (std::vector<int>{53, 57, 60, 65}));
    EXPECT_EQ(pad->padSeconds, 3);
    EXPECT_EQ(pad->channelCount(), 2);

    const auto bass = SoundKey::parse("bass-40-125");
    ASSERT_TRUE(bass);
    EXPECT_EQ(bass->kind, SoundKind::bass);
    EXPECT_EQ(bass->midi, 40);
    EXPECT_EQ(bass->bassHundredths, 125);
    EXPECT_EQ(bass->bassSeconds(), 1.25f);
    EXPECT_EQ(bass->channelCount(), 1);

    EXPECT_EQ(SoundKey::parse("hat2")->kind, SoundKind::closedHat2);
    EXPECT_EQ(SoundKey::parse("ohat")->channelCount(), 1);
    EXPECT_EQ(SoundKey::parse("lead-72")->channelCount(), 2);
}

// Near misses of valid keys: values out of range, a bass length off the five-hundredths step (52),
// signs, wrong separators, and missing or surplus parts. Leading zeros are refused so that a sound
// has one spelling: "lead-069" must not stand beside "lead-69".
TEST(SoundKey, RejectsEverythingOutsideTheForms) {
    const char* const texts[] = {
        "", "Kick", "kick ", "hat3", "lead", "lead-", "lead-128", "lead--1", "lead-069", "lead-6a", "lead-+5",
        "bass-36", "bass-36-", "bass-36-10", "bass-36-165", "bass-36-52", "bass-36-050", "bass--50", "bass-36-50-1",
        "pad-57.60.64", "pad-57.60.64-1", "pad-57.60.64-61", "pad-57..60-7", "pad-57.60.-7", "pad-.57-7",
        "pad-57.60.200-7", "pad-57.60.64-07", "pad-57,60-7", "lead-99999999999",
    };
    for (const char* text : texts) EXPECT_FALSE(SoundKey::parse(text).has_value()) << '"' << text << '"';
}

TEST(SoundKey, BassLengthQuantisation) {
    struct Case {
        double seconds;
        const char* key;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0.5, "bass-36-50"},   {0.01, "bass-36-15"},  {3.0, "bass-36-160"}, {0.124, "bass-36-15"},
        {0.126, "bass-36-15"}, {0.174, "bass-36-15"}, {0.176, "bass-36-20"}, {0.2249, "bass-36-20"},
        {1.58, "bass-36-160"}, {1.57, "bass-36-155"}, {-1.0, "bass-36-15"}, {nan, "bass-36-15"},
        {infinity, "bass-36-160"}, {-infinity, "bass-36-15"},
    };
    for (const Case& c : cases) EXPECT_EQ(SoundKey::bass(36, c.seconds).text(), c.key) << c.seconds;
}

TEST(SoundKey, EveryQuantisedBassLengthIsAWholeNumberOfHundredths) {
    // 0.05 has no exact binary form: the product with 100 must still truncate to the intended step.
    for (int step = 3; step <= 32; ++step) {
        const SoundKey key = SoundKey::bass(40, step * 0.05);
        EXPECT_EQ(key.bassHundredths, step * 5);
        EXPECT_EQ(key.bassSeconds(), static_cast<float>(quantisedBassSeconds(step * 0.05))) << step;
    }
}

// Pads round to whole seconds within 2 and 60. A half goes up: 2.5 gives 3, where rounding to even
// would give 2.
TEST(SoundKey, PadLengthRounding) {
    struct Case {
        double seconds;
        const char* key;
    };
    const Case cases[] = {
        {7.4, "pad-57.60.64-7"}, {1.0, "pad-57.60.64-2"},  {2.5, "pad-57.60.64-3"},
        {7.5, "pad-57.60.64-8"}, {-4.0, "pad-57.60.64-2"}, {1e9, "pad-57.60.64-60"},
        {std::numeric_limits<double>::quiet_NaN(), "pad-57.60.64-2"},
    };
    for (const Case& c : cases) EXPECT_EQ(SoundKey::pad({57, 60, 64}, c.seconds).text(), c.key) << c.seconds;
    EXPECT_EQ(SoundKey::pad({}, 7).text(), "pad--7");
}
