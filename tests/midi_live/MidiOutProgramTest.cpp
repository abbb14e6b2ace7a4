// The program's live MIDI out against a real JACK server (jackd with its dummy driver, private to
// the test): what reaches another client's port is the hits the program scheduled, each in the
// cycle of its time; a server that is missing or dies leaves one line and the music playing.

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <sys/wait.h>
#include <time.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "JackServer.h"
#include "MidiRecorder.h"
#include "audio/SoundKey.h"
#include "midi/MidiMapping.h"
#include "support/ChildProcess.h"
#include "support/PulseAudioServer.h"
#include "support/TimingIsMeaningful.h"

// libjack keeps a few allocations of a closed client for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjack.so\n"; }

namespace corvatune::testing {
namespace {

const std::string kLeakSuppressions = leakSuppressionsFor(CORVATUNE_LSAN_SUPPRESSIONS);

std::int64_t monotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1000;
}

/// JACK's clock less the host clock in µs, from the pair of host-clock reads around a JACK read
/// that lie closest together (a plain pair would be off by any preemption between them).
std::int64_t jackClockAhead() {
    std::int64_t narrowest = INT64_MAX, ahead = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::int64_t before = monotonicMicros();
        const auto jack = static_cast<std::int64_t>(jack_get_time());
        const std::int64_t after = monotonicMicros();
        if (after - before < narrowest) narrowest = after - before, ahead = jack - (before + after) / 2;
    }
    return ahead;
}

std::size_t lineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

struct Note {
    int channel;  // 1 … 16
    int key;
    int velocity;
    std::int64_t micros;
};

/// The note-ons the hit list asks for, by the MIDI mapping, `shift` µs later than listed.
std::vector<Note> notesOfHits(const std::string& path, std::int64_t shift) {
    std::vector<Note> notes;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto hit = nlohmann::json::parse(line);
        const std::optional<SoundKey> sound = SoundKey::parse(hit["sound"].get<std::string>());
        if (!sound) continue;
        const int channel = midiTrackInfo(midiSoundInfo(sound->kind).track).channel;
        const auto micros = static_cast<std::int64_t>(std::llround(hit["time"].get<double>() * 1e6)) + shift;
        for (const int key : midiNotes(*sound)) {
            notes.push_back({channel, key, midiVelocity(hit["velocity"].get<float>()), micros});
        }
    }
    return notes;
}

std::vector<Note> noteOns(const std::vector<MidiRecorder::Event>& events) {
    std::vector<Note> notes;
    for (const auto& event : events) {
        if ((event.status & 0xF0) == 0x90 && event.data2 > 0) {
            notes.push_back({(event.status & 0x0F) + 1, event.data1, event.data2, event.micros});
        }
    }
    return notes;
}

std::vector<Note> within(const std::vector<Note>& notes, std::int64_t from, std::int64_t to) {
    std::vector<Note> kept;
    for (const Note& note : notes) {
        if (note.micros >= from && note.micros <= to) kept.push_back(note);
    }
    return kept;
}

class MidiOutProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!pulse_.start(&why)) GTEST_SKIP() << "no private PulseAudio server: " << why;
        pulse_.exportAddress();
        pulse_.startKeepAlive();
        ASSERT_TRUE(jack_.start(why)) << why;
        dir_ = directory_.path().toStdString();
    }

    ChildProcess startProgram(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), CORVATUNE_PROGRAM);
        return ChildProcess(ChildProcess::Spec{.arguments = arguments,
                                               .environment = {"XDG_CONFIG_HOME=" + dir_ + "/config", kLeakSuppressions},
                                               .standardOutput = dir_ + "/out.txt",
                                               .standardError = dir_ + "/err.txt"});
    }

    static int exitStatus(ChildProcess& child, double timeout) {
        const int status = child.stop(0, timeout);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    PulseAudioServer pulse_;
    JackServer jack_;
    QTemporaryDir directory_;
    std::string dir_;
};

TEST_F(MidiOutProgram, AnotherClientHearsEveryScheduledHitWithinOneCycleOfItsTime) {
    MidiRecorder recorder;
    std::string why;
    ASSERT_TRUE(recorder.open(why)) << why;
    // JACK keeps a clock of its own: the hits' host-clock times are compared on it.
    const std::int64_t jackAhead = jackClockAhead();

    const std::int64_t launched = monotonicMicros();
    ChildProcess program = startProgram({"--headless", "--duration", "10", "--midi-out", "--hits", dir_ + "/hits.jsonl"});
    const std::int64_t connected = recorder.connectFrom("corvatune:out", 10.0);
    ASSERT_GT(connected, 0) << readText(dir_ + "/err.txt");
    ASSERT_EQ(exitStatus(program, 40), 0) << readText(dir_ + "/err.txt");
    const std::vector<MidiRecorder::Event> events = recorder.stop();
    EXPECT_EQ(readText(dir_ + "/err.txt"), "");

    // From a cycle after the connection to a little before the music can have begun to end.
    const double period = recorder.periodMicros();
    const std::int64_t from = connected + std::llround(2 * period), to = launched + jackAhead + 9'800'000;
    const std::vector<Note> expected = within(notesOfHits(dir_ + "/hits.jsonl", jackAhead), from, to);
    std::vector<Note> heard = noteOns(events);
    ASSERT_GE(expected.size(), 10u) << "ten seconds of music";
    // Each expected note is heard once, with its channel, key and velocity, within one period of
    // its time; and nothing else is heard in the window. An instrumented build renders a pad
    // several times slower, and a pad that is not ready when its step is due is rendered on the
    // conductor's queue, past the look-ahead: there a note may come up to half a second late.
    const double lateness = kTimingIsMeaningful ? period : 500'000.0;
    std::size_t matched = 0;
    for (const Note& note : expected) {
        const auto found = std::find_if(heard.begin(), heard.end(), [&](const Note& h) {
            const auto offset = double(h.micros - note.micros);
            return h.channel == note.channel && h.key == note.key && h.velocity == note.velocity && offset >= -period &&
                   offset <= lateness;
        });
        if (found == heard.end()) {
            std::int64_t nearest = INT64_MAX;
            for (const Note& h : heard) {
                if (h.channel == note.channel && h.key == note.key && std::abs(h.micros - note.micros) < std::abs(nearest)) {
                    nearest = h.micros - note.micros;
                }
            }
            ADD_FAILURE() << "not heard: channel " << note.channel << " key " << note.key << " velocity " << note.velocity
                          << " at " << note.micros - from << " µs (the nearest of its key " << nearest << " µs away)";
            continue;
        }
        ++matched;
        found->micros = -1;  // heard once
    }
    EXPECT_EQ(matched, expected.size());
    const auto extra = std::count_if(heard.begin(), heard.end(), [&](const Note& h) {
        return h.micros >= from + std::llround(std::max(period, lateness)) && h.micros <= to - std::llround(period);
    });
    EXPECT_EQ(extra, 0) << "notes heard that were not scheduled";
}

TEST_F(MidiOutProgram, AServerThatDiesMidPlaySaysSoOnceAndTheMusicPlaysToTheEnd) {
    const auto launched = std::chrono::steady_clock::now();
    ChildProcess program = startProgram({"--headless", "--duration", "8", "--midi-out"});
    for (int wait = 0; wait < 400 && readText(dir_ + "/out.txt").find("bar ") == std::string::npos; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    jack_.kill();
    const std::size_t barsBefore = lineCount(readText(dir_ + "/out.txt"));
    ASSERT_EQ(exitStatus(program, 30), 0) << readText(dir_ + "/err.txt");
    EXPECT_GE(std::chrono::steady_clock::now() - launched, std::chrono::seconds(8)) << "it ended at --duration";
    EXPECT_EQ(readText(dir_ + "/err.txt"), "corvatune: MIDI out: the JACK server has shut down\n");
    EXPECT_GT(lineCount(readText(dir_ + "/out.txt")), barsBefore) << "bars went on after the server died";
}

TEST_F(MidiOutProgram, WithoutAServerItSaysSoInOneLineAndPlays) {
    jack_.kill();
    ChildProcess program = startProgram({"--headless", "--duration", "3", "--midi-out"});
    ASSERT_EQ(exitStatus(program, 30), 0) << readText(dir_ + "/err.txt");
    EXPECT_EQ(readText(dir_ + "/err.txt"), "corvatune: MIDI out: no JACK server is running\n");
    EXPECT_NE(readText(dir_ + "/out.txt").find("bar "), std::string::npos) << "the music played";
}

}  // namespace
}  // namespace corvatune::testing
