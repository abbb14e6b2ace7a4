// The score as a Standard MIDI File, read back: the file's clock across a pause, notes of the same
// key that overlap, and the small encodings everything rests on.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "midi/MidiFileRecorder.h"
#include "midi/MidiScore.h"
#include "support/MidiFileReader.h"

namespace corvatune {
namespace {

using testing::ReadMidiFile;

class MidiScoreFile : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(path_); }

    /// The file as it stands now, read back.
    ReadMidiFile readBack(const MidiScore& score) {
        const MidiBytes bytes = score.fileBytes();
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return testing::readMidiFile(path_);
    }

    /// Begins `count` steps of `seconds` from `start`, the first at `firstInBar`, with a kick on each.
    static double play(MidiScore& score, double start, int count, double seconds, int firstInBar = 0) {
        for (int i = 0; i < count; ++i) {
            const double t = start + i * seconds;
            score.stepBegins(ScoreStep{t, seconds, (firstInBar + i) % 16, 9});
            score.hit(ScoreHit{Voice::kick, SoundKey::drum(SoundKind::kick), 0.9f, t, 0.5});
        }
        return start + count * seconds;
    }

    const std::string path_ = (std::filesystem::temp_directory_path() / ("midi-score-" + std::to_string(getpid()) + ".mid")).string();
};

TEST_F(MidiScoreFile, APauseBecomesRestsUpToTheStepsPlaceInTheBar) {
    MidiScore score;
    const double first = 1000.25;
    double t = play(score, first, 6, 0.19);
    // Play resumes 3.3 s later at the top of a bar, with a hat a little early and a roll after.
    t += 3.3;
    score.stepBegins(ScoreStep{t, 0.15, 0, 9});
    score.hit(ScoreHit{Voice::hat, SoundKey::drum(SoundKind::closedHat), 0.5f, t - 0.0017, 0.1});
    score.hit(ScoreHit{Voice::hat, SoundKey::drum(SoundKind::closedHat2), 0.5f, t + 0.05, 0.1});
    play(score, t + 0.15, 20, 0.15, 1);

    const ReadMidiFile midi = readBack(score);
    ASSERT_EQ(midi.error, "");
    std::vector<std::pair<std::int64_t, int>> ons;
    for (const auto& e : midi.tracks[1].events) {
        if (e.noteOn()) ons.emplace_back(e.tick, e.data1);
    }
    ASSERT_EQ(ons.size(), 6u + 2 + 20);
    const std::int64_t resumed = ons[7].first;  // the hat on the beat after the early one
    EXPECT_EQ(ons[6].second, 42);
    EXPECT_EQ((resumed - 1920 - 40) % 1920, 0) << "the resumed bar starts on a bar line: " << resumed;
    const double origin = midi.secondsAt(1920);
    EXPECT_NEAR(midi.secondsAt(ons[6].first) - origin, t - 0.0017 - first, 1e-3);
    EXPECT_NEAR(midi.secondsAt(ons[7].first) - origin, t + 0.05 - first, 1e-3);
    EXPECT_NEAR(midi.secondsAt(ons.back().first) - origin, t + 20 * 0.15 - first, 1e-3);
}

TEST_F(MidiScoreFile, ANoteStruckAgainWhileItSoundsEndsTheEarlierOne) {
    MidiScore score;
    play(score, 10, 1, 0.2);
    score.hit(ScoreHit{Voice::keys, SoundKey::lead(69), 0.5f, 10, 0.8});
    play(score, 10.2, 2, 0.2, 1);
    score.hit(ScoreHit{Voice::keys, SoundKey::lead(69), 0.5f, 10.4, 0.8});  // 2 steps later, same key
    score.hit(ScoreHit{Voice::keys, SoundKey::lead(72), 0.5f, 10.4, 0.8});
    const ReadMidiFile midi = readBack(score);
    ASSERT_EQ(midi.error, "");
    std::vector<std::tuple<std::int64_t, bool, int>> keys;  // tick, on, note
    for (const auto& e : midi.tracks[3].events) {
        if (e.noteOn() || e.noteOff()) keys.emplace_back(e.tick, e.noteOn(), e.data1);
    }
    const std::vector<std::tuple<std::int64_t, bool, int>> expected = {
        {1920, true, 69}, {2160, false, 69}, {2160, true, 69}, {2160, true, 72}, {2640, false, 69}, {2640, false, 72}};
    EXPECT_EQ(keys, expected) << "0.8 s is four 0.2 s steps; the first 69 ends where the second begins";
}

TEST_F(MidiScoreFile, WithoutStepsItIsAValidFileOfNamedEmptyTracks) {
    MidiScore score;
    score.hit(ScoreHit{Voice::kick, SoundKey::drum(SoundKind::kick), 0.9f, 3, 0.5});  // before any step: dropped
    const ReadMidiFile midi = readBack(score);
    ASSERT_EQ(midi.error, "");
    ASSERT_EQ(midi.tracks.size(), 5u);
    EXPECT_EQ(midi.tracks[1].name, "Drums");
    EXPECT_EQ(midi.tracks[4].name, "Pad");
    EXPECT_EQ(midi.tracks[1].events.size(), 2u) << "the name and the end of the track";
}

TEST_F(MidiScoreFile, TheRecorderWritesAWholeFileAtEveryBarAndWhenItFinishes) {
    MidiFileRecorder recorder;
    ASSERT_TRUE(recorder.open(path_, true));
    for (int i = 0; i < 20; ++i) {
        recorder.stepBegins(ScoreStep{5 + i * 0.2, 0.2, i % 16, 9});
        recorder.hit(ScoreHit{Voice::pad, SoundKey::pad({57, 60, 64, 69}, 7), 0.6f, 5 + i * 0.2, 7});
        if (i == 16) {
            EXPECT_EQ(testing::readMidiFile(path_).error, "") << "a complete file at the bar line";
        }
    }
    EXPECT_EQ(recorder.notes(), 60) << "the three notes of the chord that sound, each step";
    ASSERT_TRUE(recorder.finish()) << recorder.error();
    const ReadMidiFile midi = testing::readMidiFile(path_);
    ASSERT_EQ(midi.error, "");
    int ons = 0, offs = 0;
    for (const auto& e : midi.tracks[4].events) ons += e.noteOn(), offs += e.noteOff();
    EXPECT_EQ(ons, 60);
    EXPECT_EQ(offs, 60);
}

// The General MIDI drum notes and the tracks' channels are what other programs read: each sound
// keeps its own, whatever table it is derived from.
TEST(MidiMapping, EverySoundPlaysOnItsChannelWithItsNotesAndLength) {
    const struct {
        const char* key;
        int channel;
        std::vector<int> notes;
        double seconds;  ///< with a 0.125 s step and a sound that rings 0.8 s
    } cases[] = {
        {"kick", 10, {36}, 0.125},        {"snare", 10, {38}, 0.125},     {"clap", 10, {39}, 0.125},
        {"hat1", 10, {42}, 0.125},        {"hat2", 10, {44}, 0.125},      {"ohat", 10, {46}, 0.125},
        {"lead-69", 1, {69}, 0.8},        {"bass-36-50", 2, {36}, 0.5},   {"pad-57.60.64.67-7", 3, {57, 60, 64}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const ScoreHit hit{Voice::kick, *SoundKey::parse(c.key), 0.5f, 0, 0.8};
        EXPECT_EQ(midiTrackInfo(midiSoundInfo(hit.sound.kind).track).channel, c.channel);
        EXPECT_EQ(midiNotes(hit.sound), c.notes);
        EXPECT_DOUBLE_EQ(midiNoteSeconds(hit, 0.125), c.seconds);
    }
}

TEST(MidiEncodings, VariableLengthsVelocitiesAndKeySignatures) {
    const std::pair<std::uint32_t, MidiBytes> lengths[] = {
        {0, {0x00}}, {127, {0x7F}}, {128, {0x81, 0x00}}, {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}}, {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}};
    for (const auto& [value, bytes] : lengths) {
        MidiBytes out;
        appendVariableLength(out, value);
        EXPECT_EQ(out, bytes) << value;
    }
    const std::pair<float, int> velocities[] = {{0.0f, 1}, {0.003f, 1}, {0.5f, 64}, {1.0f, 127}, {1.4f, 127}, {NAN, 1}};
    for (const auto& [velocity, midi] : velocities) EXPECT_EQ(midiVelocity(velocity), midi) << velocity;
    // A minor, E minor (F♯), D minor (B♭), C minor (three flats), F♯ minor (three sharps), G minor.
    const std::pair<int, int> keys[] = {{9, 0}, {4, 1}, {2, -1}, {0, -3}, {6, 3}, {7, -2}};
    for (const auto& [root, sharps] : keys) EXPECT_EQ(minorKeySharps(root), sharps) << root;
}

}  // namespace
}  // namespace corvatune
