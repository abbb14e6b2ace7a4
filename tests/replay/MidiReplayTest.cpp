// A replayed trace's MIDI file, read back by a reader of its own, against the replay's hit list:
// the same notes in the same order, each at its time by the file's own tempo map, the tempo map
// following the steps, and the same bytes on every run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>
#include <nlohmann/json.hpp>

#include "app/ReplayCommand.h"
#include "replay/TraceFormat.h"
#include "support/MidiFileReader.h"

namespace corvatune {
namespace {

namespace fs = std::filesystem;
using testing::ReadMidiFile;

// Four quarters of 480 ticks make 1920. A step is a quarter of that quarter, 120 ticks, so step n
// starts at tick 1920 + 120 * n.
constexpr std::int64_t kFirstStepTick = 1920;  // after the empty count-in bar

/// A machine whose figures move every step, with a key change, a jump to a fast manual tempo and
/// back to the load's own tempo, so the file needs key signatures, tempo glides and a tempo jump.
std::string movingTrace(int steps) {
    MusicSettings settings;
    settings.idleFade = false;
    std::string text = encodeTraceHeader(TraceHeader{settings, std::vector(4, CoreTopology::Kind::performance)}) + "\n";
    for (int i = 0; i < steps; ++i) {
        // A change line goes in front of the step it first applies to, so the new key and tempo
        // hold from step 150 and the manual tempo ends at step 260.
        if (i == 150) text += encodeTraceChange(SettingsChange{.rootPC = 2, .manualBPM = std::optional<double>(131)}) + "\n";
        if (i == 260) text += encodeTraceChange(SettingsChange{.manualBPM = std::optional<double>()}) + "\n";
        SystemMetrics m;
        const double phase = i * 0.37;
        // At 0.037 radians a step, one full swing takes about 170 steps, so the load drifts and
        // does not jump from step to step.
        m.cpu = 0.5 + 0.45 * std::sin(phase * 0.1);
        m.externalCPU = m.cpu * 0.9;
        for (int core = 0; core < 4; ++core) m.cores.push_back(0.5 + 0.45 * std::sin(phase + core * 1.3));
        m.ramUsed = 0.65 + 0.3 * std::sin(phase * 0.2);
        m.ramUsedGB = m.ramUsed * 16;
        m.ramTotalGB = 16;
        m.memActivity = 0.5 + 0.5 * std::cos(phase * 0.7);
        text += encodeTraceStep(m) + "\n";
    }
    return text;
}

// Channels are numbered from 1, as event.channel() reports them, which puts the drums on 10.
struct ExpectedNote {
    int channel;
    int note;
    int velocity;
    double time;  // seconds after the first step
    std::int64_t step;
};

/// The notes a hit line names, by the sound's key: our own reading of the mapping.
std::vector<ExpectedNote> notesOf(const nlohmann::json& hit) {
    static const std::map<std::string, int> drums = {{"kick", 36}, {"snare", 38}, {"clap", 39},
                                                     {"hat1", 42}, {"hat2", 44},  {"ohat", 46}};
    static const std::map<std::string, int> channels = {{"bass", 2}, {"lead", 1}, {"pad", 3}};
    const std::string sound = hit["sound"];
    // Scales to the MIDI range, so 0.8 gives 101.6 and rounds to 102. The lower limit of 1 matters
    // because a note-on with velocity 0 means note-off in MIDI.
    const int velocity = std::clamp(int(std::lround(hit["velocity"].get<double>() * 127)), 1, 127);
    const double time = hit["time"];
    const std::int64_t step = hit["step"];
    if (drums.count(sound) != 0) return {{10, drums.at(sound), velocity, time, step}};
    // Pitched sounds carry their notes between the first and second dash, separated by dots. For
    // "pad-57.60.64-x" the kind is "pad" and the loop yields 57, 60 and 64 on channel 3. It stops
    // after three notes, and a kind missing from the table throws.
    const std::string kind = sound.substr(0, sound.find('-'));
    std::string rest = sound.substr(kind.size() + 1);
    rest = rest.substr(0, rest.find('-'));
    std::vector<ExpectedNote> notes;
    for (std::size_t at = 0; at < rest.size() && notes.size() < 3;) {
        const std::size_t dot = std::min(rest.find('.', at), rest.size());
        notes.push_back({channels.at(kind), std::stoi(rest.substr(at, dot - at)), velocity, time, step});
        at = dot + 1;
    }
    return notes;
}

struct HitList {
    std::vector<ExpectedNote> notes;
    std::map<std::int64_t, double> stepStarts;  // from hits that sound right at their step's start
};

HitList readHits(const std::string& path) {
    HitList list;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto hit = nlohmann::json::parse(line);
        for (const ExpectedNote& note : notesOf(hit)) list.notes.push_back(note);
        // Hats and claps are left out as they need not fall on the step's start. Of the remaining
        // hits emplace() keeps the first per step, and a step without one gets no entry, so the
        // map can have gaps.
        const std::string voice = hit["voice"];
        if (voice != "hat" && voice != "clap") list.stepStarts.emplace(hit["step"].get<std::int64_t>(), hit["time"].get<double>());
    }
    return list;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ReplayMidi : public ::testing::Test {
protected:
    // Each case gets its own directory holding just the trace, and TearDown() removes it, so a
    // check that a file does not exist cannot trip over an earlier case's output.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("replay-midi-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        std::ofstream(path("trace.jsonl"), std::ios::binary) << movingTrace(400);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    // Runs the command in-process on the fixture's trace and returns its exit status. Standard
    // output is thrown away, while standard error stays in said_ for the caller to compare or to
    // print on failure.
    int replay(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--replay", path("trace.jsonl")});
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = runReplay(CommandLine::parse(arguments));
        ::testing::internal::GetCapturedStdout();
        said_ = ::testing::internal::GetCapturedStderr();
        return status;
    }

    fs::path dir_;
    std::string said_;
};

TEST_F(ReplayMidi, HoldsEveryHitOfTheHitListAtItsTime) {
    ASSERT_EQ(replay({"--midi", path("song.mid"), "--hits", path("hits.jsonl")}), 0) << said_;
    const ReadMidiFile midi = testing::readMidiFile(path("song.mid"));
    ASSERT_EQ(midi.error, "");
    EXPECT_EQ(midi.format, 1);
    EXPECT_EQ(midi.division, 480);
    ASSERT_EQ(midi.tracks.size(), 5u);
    const std::vector<std::string> names = {"Drums", "808", "Keys", "Pad"};
    const std::vector<int> channels = {10, 2, 1, 3};
    // Hit times count from the first step, but the file starts with a count-in bar. The origin is
    // that bar's length in seconds by the file's own tempo map.
    const double origin = midi.secondsAt(kFirstStepTick);
    const HitList hits = readHits(path("hits.jsonl"));
    ASSERT_GT(hits.notes.size(), 500u);

    for (std::size_t t = 0; t < names.size(); ++t) {
        // Track 0 carries no notes for this comparison, so the four instrument tracks begin at
        // index 1.
        const auto& track = midi.tracks[t + 1];
        EXPECT_EQ(track.name, names[t]);
        // The expected notes of this channel, in the order the file must hold them: by the tick
        // their time falls on, and in scheduling order within a tick.
        std::vector<std::tuple<std::int64_t, std::size_t, ExpectedNote>> expected;
        for (const ExpectedNote& note : hits.notes) {
            // The size before insertion serves as a running number, which records the scheduling
            // order for the sort below.
            if (note.channel == channels[t]) expected.emplace_back(midi.tickNearest(origin + note.time), expected.size(), note);
        }
        // std::sort does not keep equal elements in order, so the running number decides between
        // notes on the same tick.
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
        });
        // Counts the open notes per pitch. A note-off must find a count above zero, and every
        // count has to be back at zero when the track ends, so neither stray offs nor hanging
        // notes get through.
        std::map<int, int> sounding;
        std::size_t next = 0;
        for (const auto& event : track.events) {
            if (event.noteOff()) {
                EXPECT_GT(sounding[event.data1]--, 0) << "a note-off without its note at tick " << event.tick;
                continue;
            }
            if (!event.noteOn()) continue;
            ++sounding[event.data1];
            ASSERT_LT(next, expected.size()) << names[t] << ": more notes than hits";
            const ExpectedNote& want = std::get<2>(expected[next++]);
            EXPECT_EQ(event.channel(), want.channel);
            EXPECT_EQ(event.data1, want.note) << names[t] << " step " << want.step;
            EXPECT_EQ(event.data2, want.velocity) << names[t] << " step " << want.step;
            // Notes can only sit on whole ticks. At 120 beats a minute a tick lasts about 1.04 ms,
            // so rounding to the nearest one costs up to 0.52 ms, within the tolerance.
            EXPECT_NEAR(midi.secondsAt(event.tick) - origin, want.time, 1e-3) << names[t] << " step " << want.step;
        }
        EXPECT_EQ(next, expected.size()) << names[t] << ": fewer notes than hits";
        for (const auto& [note, count] : sounding) EXPECT_EQ(count, 0) << names[t] << " note " << note << " never ends";
    }
}

TEST_F(ReplayMidi, TheTempoMapFollowsTheStepLengths) {
    ASSERT_EQ(replay({"--midi", path("song.mid"), "--hits", path("hits.jsonl")}), 0) << said_;
    const ReadMidiFile midi = testing::readMidiFile(path("song.mid"));
    ASSERT_EQ(midi.error, "");
    const HitList hits = readHits(path("hits.jsonl"));
    std::map<std::int64_t, std::int64_t> tempoAt;  // tick of each tempo event → µs a quarter
    for (const auto& [tick, micros] : midi.tempos()) tempoAt[tick] = micros;
    EXPECT_EQ(tempoAt.begin()->first, 0);
    int checked = 0, glides = 0;
    for (auto it = hits.stepStarts.begin(); std::next(it) != hits.stepStarts.end(); ++it) {
        const auto later = std::next(it);
        // Steps without a usable hit leave gaps, and across a gap the difference would span
        // several steps, so only direct neighbours are measured.
        if (later->first != it->first + 1) continue;
        const double length = later->second - it->second;
        const std::int64_t tick = kFirstStepTick + 120 * it->first;
        // Finds the last tempo event at or before the step. Stepping back from upper_bound() needs
        // an event at tick 0, which the check above looks for.
        const auto inEffect = std::prev(tempoAt.upper_bound(tick));
        // Four steps make a quarter, hence the factor of four million from seconds a step to
        // microseconds a quarter. At 131 beats a minute a step lasts about 0.1145 s, which gives
        // roughly 458015.
        EXPECT_NEAR(double(inEffect->second), length * 4e6, 2.0) << "step " << it->first;
        ++checked;
        // A step as long as the one before it (to the microsecond a quarter) needs no tempo event.
        const auto before = hits.stepStarts.find(it->first - 1);
        const auto micros = [](double seconds) { return std::llround(seconds * 4e6); };
        if (before != hits.stepStarts.end() && micros(it->second - before->second) == micros(length)) {
            EXPECT_EQ(tempoAt.count(tick), 0u) << "step " << it->first;
        } else if (before != hits.stepStarts.end()) {
            ++glides;
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_GT(glides, 50) << "the load's tempo glides";
    for (const auto& [tick, micros] : tempoAt) EXPECT_EQ(tick % 120, 0) << "tempo events sit on steps";
    // The key: A minor at the start, D minor (one flat) from the change on.
    std::vector<std::pair<std::int64_t, int>> keys;
    // Meta event 0x59 is the key signature. Its first byte is a signed count, positive for sharps
    // and negative for flats, so it needs the signed cast: 0xFF has to read as -1, one flat.
    for (const auto& e : midi.tracks[0].events) {
        if (e.status == 0xFF && e.data1 == 0x59) keys.emplace_back(e.tick, static_cast<std::int8_t>(e.meta[0]));
    }
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], std::make_pair(std::int64_t(0), 0));
    // The change stands before step 150, so its signature belongs at 1920 + 18000 = tick 19920.
    EXPECT_EQ(keys[1], std::make_pair(kFirstStepTick + 120 * 150, -1));
}

TEST_F(ReplayMidi, TwoRunsWriteTheSameBytesAndTheWavIsOptional) {
    ASSERT_EQ(replay({"--midi", path("first.mid")}), 0) << said_;
    // Asking for a WAV in the second run only also shows that rendering to a file leaves the MIDI
    // bytes alone.
    ASSERT_EQ(replay({"--midi", path("second.mid"), "--out", path("mix.wav")}), 0) << said_;
    const std::string first = fileBytes(path("first.mid"));
    EXPECT_GT(first.size(), 1000u);
    // Comparing inside EXPECT_TRUE keeps two binary files out of the failure message.
    EXPECT_TRUE(first == fileBytes(path("second.mid")));
    EXPECT_GT(fs::file_size(path("mix.wav")), 44100u * 8);
}

TEST_F(ReplayMidi, FailuresSayWhyInOneLineAndWriteNothing) {
    std::ofstream(path("bad.jsonl"), std::ios::binary) << movingTrace(20) << "{\"cpu\": 1}\n";
    // Status 1 stands for an output that cannot be written, 2 for arguments that are refused. Some
    // cases pair the bad path with good ones, to show that no other output is left behind either.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string says;
    } cases[] = {
        {{"--midi", "/nonexistent/dir/song.mid", "--out", path("mix.wav"), "--hits", path("hits.jsonl")}, 1,
         "corvatune: cannot write /nonexistent/dir/song.mid: No such file or directory\n"},
        {{"--midi", path("song.mid"), "--hits", "/nonexistent/dir/hits.jsonl"}, 1,
         "corvatune: cannot write /nonexistent/dir/hits.jsonl\n"},
        {{"--hits", path("hits.jsonl")}, 2, "corvatune: --replay needs --out MIX.wav or --midi SONG.mid\n"},
        {{"--midi"}, 2, "corvatune: --midi needs a value\n"},
        {{"--midi", path("trace.jsonl")}, 2, "corvatune: the replay would overwrite its own trace " + path("trace.jsonl") + "\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replay(c.arguments), c.status) << c.says;
        EXPECT_EQ(said_, c.says);
        EXPECT_FALSE(fs::exists(path("song.mid")));
        EXPECT_FALSE(fs::exists(path("mix.wav")));
        EXPECT_FALSE(fs::exists(path("hits.jsonl")));
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runReplay(CommandLine::parse({"--replay", path("bad.jsonl"), "--midi", path("song.mid")})), 2);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("line 22"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("song.mid")));
}

}  // namespace
}  // namespace corvatune
