// What the sequencer plays for given figures: tempo, counters, the quiet-machine bar, the voices'
// rules, and a golden 64-bar hit list that guards the whole arrangement against unintended change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "ConductorRig.h"
#include "audio/SoundLibrary.h"
#include "music/Music.h"

using namespace corvatune;
using namespace corvatune::testing;

namespace {

constexpr double kStart = 1000.25;  // the first step: 0.25 s after the engine started at 1000 s

// With a manual tempo equal to the current 78 BPM the tempo never moves, so steps fall on a grid.
constexpr double kSteadyStep = 60.0 / 78.0 / 4.0;

std::vector<ScheduledHit> hitsOf(const std::vector<ScheduledHit>& hits, Voice voice) {
    std::vector<ScheduledHit> out;
    std::copy_if(hits.begin(), hits.end(), std::back_inserter(out), [voice](const auto& h) { return h.voice == voice; });
    return out;
}

int stepOf(const ScheduledHit& hit) { return static_cast<int>(std::floor((hit.time - kStart) / kSteadyStep + 0.02)); }

}  // namespace

TEST(ConductorClock, TempoGlidesTowardTheLoadOrTheManualTempo) {
    struct Case {
        std::optional<double> manual;
        double firstStepBpm;
    };
    for (const Case& c : {Case{std::nullopt, 77.5}, Case{120.0, 94.8}}) {
        ConductorRig rig;
        rig.conductor->setManualBPM(c.manual);
        rig.play(true);
        rig.run(0.3);
        const LiveSnapshot first = rig.live.readFrame(kStart + 0.011);
        EXPECT_NEAR(first.bpm, c.firstStepBpm, 1e-9);
        EXPECT_EQ(first.step, 0);
        EXPECT_EQ(first.chord, "Am");
    }
}

TEST(ConductorClock, StepsReachTheEngineWithinTheLookaheadAndSkipAStall) {
    ConductorRig rig;
    rig.conductor->setManualBPM(78.0);
    rig.play(true);
    rig.run(10.0);
    const auto steady = hitsOf(rig.synth.hits, Voice::kick);
    ASSERT_GT(steady.size(), 2u);
    for (std::size_t i = 1; i < steady.size(); ++i) {
        const double ahead = steady[i].time - steady[i].scheduledAt;
        EXPECT_GT(ahead, Conductor::kLookahead - 0.0085);
        EXPECT_LE(ahead, Conductor::kLookahead);
    }
    // The conductor's queue stalls for 0.4 s: the steps it missed are skipped, not played late.
    rig.conductor->queue().async([&] { rig.timeline.spend(0.4); });
    const double stallEnd = rig.timeline.now() + 0.4;
    rig.synth.hits.clear();
    rig.run(0.6);
    ASSERT_FALSE(rig.synth.hits.empty());
    for (const auto& h : rig.synth.hits) EXPECT_GE(h.time - h.scheduledAt, 0.0) << "a step scheduled in the past";
    EXPECT_GE(rig.synth.hits.front().time, stallEnd + 0.02 - 1e-9);
}

TEST(ConductorClock, CountsStepsPlayedLateAndResynchronisations) {
    // The next step lies 0.14 s to 0.14 s + one step (0.19 s at 78 BPM) ahead when the queue
    // stalls. A stall shorter than the look-ahead costs nothing; one longer than both leaves that
    // step in the past, where it is still played (late) as long as it is at most 0.25 s behind;
    // further behind, the clock skips ahead instead and nothing is late.
    struct Case {
        double stall;
        bool late;
        std::int64_t resyncs;
    };
    for (const Case c : {Case{0.0, false, 0}, Case{0.1, false, 0}, Case{0.35, true, 0}, Case{0.6, false, 1}}) {
        ConductorRig rig;
        rig.conductor->setManualBPM(78.0);
        rig.play(true);
        rig.run(5.0);
        if (c.stall > 0) rig.conductor->queue().async([&] { rig.timeline.spend(c.stall); });
        rig.run(1.0);
        EXPECT_EQ(rig.conductor->lateSteps() > 0, c.late) << "stall " << c.stall << ": " << rig.conductor->lateSteps();
        EXPECT_EQ(rig.conductor->resyncs(), c.resyncs) << "stall " << c.stall;
    }
}

TEST(ConductorClock, CountersMoveTheChordEveryTwoBars) {
    ConductorRig rig;
    rig.conductor->setManualBPM(78.0);
    rig.play(true);
    struct Case {
        int counter;
        int step;
        int bar;
        const char* chord;
    };
    const Case cases[] = {{0, 0, 0, "Am"},    {31, 15, 1, "Am"}, {32, 0, 2, "F"},
                          {255, 15, 15, "G"}, {256, 0, 16, "Am"}};
    for (const Case& c : cases) {
        const double heard = kStart + c.counter * kSteadyStep + 0.011;  // events carry the 0.01 s latency
        rig.timeline.advanceTo(heard);
        const LiveSnapshot frame = rig.live.readFrame(heard);
        EXPECT_EQ(frame.step, c.step) << c.counter;
        EXPECT_EQ(frame.bar, c.bar) << c.counter;
        EXPECT_EQ(frame.chord, c.chord) << c.counter;
    }
}

TEST(ConductorVoices, AQuietMachinePlaysTheBareGroove) {
    ConductorRig rig;
    rig.conductor->setManualBPM(78.0);
    rig.play(true);
    rig.run(0.25 + 64 * kSteadyStep - 0.2);  // four bars, not yet the fifth
    const auto& hits = rig.synth.hits;
    std::map<int, std::vector<float>> kicksByStep;
    for (const auto& k : hitsOf(hits, Voice::kick)) kicksByStep[stepOf(k) % 16].push_back(k.velocity);
    ASSERT_EQ(kicksByStep[0].size(), 4u);
    ASSERT_EQ(kicksByStep[10].size(), 4u);
    for (float v : kicksByStep[0]) EXPECT_FLOAT_EQ(v, 0.55f);
    for (float v : kicksByStep[10]) EXPECT_FLOAT_EQ(v, 0.55f);
    const auto snares = hitsOf(hits, Voice::snare);
    ASSERT_EQ(snares.size(), 4u) << "backbeat only: no ghosts or fills without memory drive";
    for (const auto& s : snares) {
        EXPECT_EQ(stepOf(s) % 16, 8);
        EXPECT_FLOAT_EQ(s.velocity, 0.66f);
    }
    EXPECT_TRUE(hitsOf(hits, Voice::clap).empty());
    EXPECT_TRUE(hitsOf(hits, Voice::openHat).empty());
    EXPECT_TRUE(hitsOf(hits, Voice::keys).empty()) << "no busy core, no melody";
    // Without bass drive the bass only follows kicks (no pickups); after the main kicks it lasts
    // until the next strong kick: 6 steps from step 0 (to the kick on 6) and from step 10.
    std::set<int> kickSteps;
    for (const auto& k : hitsOf(hits, Voice::kick)) kickSteps.insert(stepOf(k));
    const auto basses = hitsOf(hits, Voice::bass);
    ASSERT_FALSE(basses.empty());
    for (const auto& b : basses) {
        EXPECT_TRUE(kickSteps.count(stepOf(b)) != 0) << "bass without a kick at step " << stepOf(b);
        if (stepOf(b) % 16 != 0 && stepOf(b) % 16 != 10) continue;
        const double quantised = std::round(6 * kSteadyStep * 0.96 / 0.05) * 0.05;  // plus a 60 ms tail
        EXPECT_NEAR(b.buffer->frameLength() / 44100.0, quantised + 0.06, 1e-4);
    }
    // Kicks duck the music bus by 0.22 + 0.4 × velocity.
    ASSERT_FALSE(rig.synth.ducks.empty());
    EXPECT_FLOAT_EQ(rig.synth.ducks.front().second, 0.22f + 0.4f * 0.55f);
}

TEST(ConductorVoices, MutingAnInstrumentChangesNothingElse) {
    auto playWith = [](std::set<Instrument> muted) {
        ConductorRig rig;
        rig.figures.cpu = 0.45;
        rig.figures.cores = {0.6, 0.2, 0.7, 0.4};
        rig.figures.ramUsed = 0.8;
        rig.figures.memActivity = 0.5;
        rig.conductor->setMuted(std::move(muted));
        rig.play(true);
        rig.run(12.0);
        return rig.synth.hits;
    };
    const auto all = playWith({});
    const auto noKick = playWith({Instrument::kick});
    auto withoutKicks = all;
    std::erase_if(withoutKicks, [](const auto& h) { return h.voice == Voice::kick; });
    ASSERT_EQ(withoutKicks.size(), noKick.size());
    for (std::size_t i = 0; i < noKick.size(); ++i) {
        EXPECT_EQ(withoutKicks[i].voice, noKick[i].voice);
        EXPECT_EQ(withoutKicks[i].velocity, noKick[i].velocity);
        EXPECT_EQ(withoutKicks[i].time, noKick[i].time);
    }
}

TEST(ConductorVoices, HatRollsSpreadOverTheStepAndSwell) {
    ConductorRig rig;
    rig.conductor->setManualBPM(78.0);
    rig.figures.ramUsed = 0.95;  // memory drive 0.95: long rolls
    rig.figures.memActivity = 1.0;
    rig.play(true);
    rig.run(30.0);
    const float base = static_cast<float>(0.72 + 0.28 * 0.95);  // drive 0.7 + 0.25 × activity
    std::map<int, std::vector<ScheduledHit>> hatsByStep;
    for (const auto& h : hitsOf(rig.synth.hits, Voice::hat)) hatsByStep[stepOf(h)].push_back(h);
    int rolls = 0;
    for (const auto& [step, hats] : hatsByStep) {
        if (hats.size() < 2) continue;
        ++rolls;
        const std::size_t n = hats.size();
        EXPECT_TRUE(n == 3 || n == 4 || n == 6) << "roll of " << n << " at step " << step;
        EXPECT_NEAR(hats.front().velocity, base * 0.32, 1e-6);
        EXPECT_NEAR(hats.back().velocity, base * 0.77, 1e-6);
        EXPECT_NEAR(hats[1].time - hats[0].time, kSteadyStep / double(n), 1e-9);
    }
    EXPECT_GT(rolls, 3);
}

TEST(ConductorVoices, OneBusyKeyPlaysAloneAtItsLevel) {
    ConductorRig rig(8);
    const double raw = std::pow(0.5, 1 / 0.8) / 1.5;  // shaped to exactly 0.5
    rig.figures.cores.assign(8, 0.0);
    rig.figures.cores[3] = raw;
    rig.figures.cpu = raw / 8;
    rig.conductor->setManualBPM(78.0);
    rig.play(true);
    rig.run(40.0);
    const auto keys = hitsOf(rig.synth.hits, Voice::keys);
    ASSERT_GT(keys.size(), 5u);
    std::set<int> steps;
    for (const auto& k : keys) {
        EXPECT_TRUE(steps.insert(stepOf(k)).second) << "a harmony needs a second busy key";
        EXPECT_EQ(k.buffer, keys.front().buffer) << "every note is key 3";
    }
    const std::vector<double> leadWeights = {1.0, 0.3, 0.55, 0.3, 0.8, 0.3, 0.55, 0.3,
                                             0.9, 0.3, 0.55, 0.3, 0.8, 0.3, 0.55, 0.5};
    for (const auto& k : keys) {
        const double w = leadWeights[stepOf(k) % 16];
        EXPECT_FLOAT_EQ(k.velocity, float(0.7 + 0.3 * w) * float(0.35 + 0.55 * 0.5));
    }
}

TEST(ConductorVoices, HarmoniesNeverClash) {
    ConductorRig rig(8);
    rig.figures.cores = {0.9, 0.8, 0.95, 0.7, 0.85, 0.9, 0.75, 0.8};
    rig.figures.cpu = 0.85;
    rig.conductor->setManualBPM(78.0);
    rig.play(true);
    rig.run(40.0);
    // Identify notes by their buffers: the library renders each key once.
    SoundLibrary library(*rig.background);
    std::map<const PcmBuffer*, int> noteOf;
    const auto notes = Music::melodyNotes(9, Scale::minorPent);
    std::map<int, std::vector<int>> notesByStep;
    for (const auto& k : hitsOf(rig.synth.hits, Voice::keys)) {
        auto found = noteOf.find(k.buffer.get());
        if (found == noteOf.end()) {
            for (int note : notes) {
                const SharedPcmBuffer reference = library.lead(note);
                if (reference->frameLength() == k.buffer->frameLength() &&
                    std::equal(reference->channelData(0), reference->channelData(0) + reference->frameLength(),
                               k.buffer->channelData(0))) {
                    found = noteOf.emplace(k.buffer.get(), note).first;
                }
            }
        }
        ASSERT_NE(found, noteOf.end());
        notesByStep[stepOf(k)].push_back(found->second);
    }
    int harmonies = 0;
    for (const auto& [step, played] : notesByStep) {
        if (played.size() < 2) continue;
        ASSERT_EQ(played.size(), 2u);
        ++harmonies;
        const int interval = std::abs(played[0] - played[1]) % 12;
        EXPECT_TRUE(interval != 1 && interval != 2 && interval != 6 && interval != 10 && interval != 11)
            << "interval " << interval << " at step " << step;
    }
    EXPECT_GT(harmonies, 3);
}

TEST(ConductorVoices, PadPlaysEveryTwoBarsAtTheChordChange) {
    ConductorRig rig;
    rig.conductor->setManualBPM(78.0);
    rig.play(true);
    rig.run(0.25 + 64 * kSteadyStep - 0.2);  // four bars, not yet the fifth
    const auto pads = hitsOf(rig.synth.hits, Voice::pad);
    ASSERT_EQ(pads.size(), 2u);
    EXPECT_EQ(stepOf(pads[0]), 0);
    EXPECT_EQ(stepOf(pads[1]), 32);
    EXPECT_EQ(pads[0].buffer->channelCount(), 2u);
    EXPECT_NE(pads[0].buffer, pads[1].buffer) << "a new chord after two bars";
    // Two bars plus a 0.6 s tail.
    EXPECT_NEAR(pads[0].buffer->frameLength() / 44100.0, 32 * kSteadyStep + 0.6, 1.0);
}

// --- golden arrangement ---------------------------------------------------------------------

namespace {

// A machine that wanders through every regime: quiet, busy cores, memory pressure, fault storms.
SystemMetrics scriptedMachine(int sample) {
    SystemMetrics m;
    const double phase = sample * 0.037;
    m.cores.resize(6);
    for (std::size_t c = 0; c < m.cores.size(); ++c) {
        m.cores[c] = 0.5 + 0.5 * std::sin(phase * (1.0 + 0.3 * double(c)) + double(c));
    }
    double sum = 0;
    for (double c : m.cores) sum += c;
    m.cpu = sum / double(m.cores.size());
    m.externalCPU = std::max(0.0, m.cpu - 0.02);
    m.ramUsed = 0.45 + 0.45 * std::sin(phase * 0.21);
    m.memActivity = std::max(0.0, std::sin(phase * 0.5));
    m.pressure = (sample / 200) % 3 == 2 ? 4 : 1;
    return m;
}

std::string formatHits(const std::vector<ScheduledHit>& hits) {
    std::ostringstream out;
    static const char* names[] = {"kick", "bass", "snare", "clap", "hat", "openHat", "keys", "pad"};
    char line[128];
    for (const auto& h : hits) {
        std::snprintf(line, sizeof line, "%s %.9g %.9f\n", names[voiceIndex(h.voice)], double(h.velocity), h.time - kStart);
        out << line;
    }
    return out.str();
}

std::string playScript() {
    ConductorRig rig(4, 2);
    rig.script = scriptedMachine;
    rig.play(true);
    rig.run(0.25);
    // 64 bars at the script's tempo: run until the 1024th step has been scheduled.
    while (rig.live.readFrame(rig.timeline.now()).bar < 64) rig.run(1.0);
    return formatHits(rig.synth.hits);
}

}  // namespace

TEST(ConductorGolden, TheSameFiguresGiveTheSameMusic) {
    const std::string first = playScript();
    EXPECT_EQ(first, playScript());
}

// Regenerate after an intended change to the music with:
//   CORVATUNE_REGENERATE_GOLDEN=1 build/test/tests/conductor/conductor_tests --gtest_filter='ConductorGolden.*'
TEST(ConductorGolden, SixtyFourBarsMatchTheRecordedArrangement) {
    const std::string path = std::string(CORVATUNE_TEST_DATA_DIR) + "/golden-64-bars.txt";
    const std::string played = playScript();
    if (std::getenv("CORVATUNE_REGENERATE_GOLDEN") != nullptr) {
        std::ofstream(path) << played;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream file(path);
    ASSERT_TRUE(file) << "missing " << path;
    std::stringstream expected;
    expected << file.rdbuf();
    EXPECT_EQ(played, expected.str()) << "the arrangement changed; regenerate the golden file if that was intended";
}
