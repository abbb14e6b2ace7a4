/*
 * Checks SynthEngine sample by sample without a sound device, using an offline back end and a
 * virtual clock. A typical test builds an OfflineEngine, starts it with play(), schedules hits at
 * host times worked out from the timeline's current time, renders a number of frames and then
 * examines the captured channels. Hits are scheduled before the frames they fall on are rendered,
 * so the start time is read first. Other tests skip the sound and read the mix graph, the ducker
 * or the start time directly. The tap tests also collect the buffers the engine hands out and
 * compare them with the captured output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "EngineFixture.h"
#include "platform/audio/NoAudioBackend.h"

using namespace corvatune;
using namespace corvatune::testing;

namespace {

// Converts between the frame numbers and seconds used here: 0.01 s is frame 441.
constexpr double kRate = 44100.0;

TEST(SynthEngineScheduling, HitStartsExactlyOnItsFrameAtEveryBlockSize) {
    for (std::uint32_t blockFrames : {64u, 256u, 512u, 1024u}) {
        // None of these frames begins a block at any of the sizes. In 64-frame blocks 4410 lies 58
        // frames in, 4427 lies 11 in and 22561 lies 33 in, so a hit moved to the start of its
        // block would be noticed.
        for (std::int64_t frame : {std::int64_t{4410}, std::int64_t{4410 + 17}, std::int64_t{22050 + 511}}) {
            OfflineAudioBackend::Options options = OfflineEngine::defaultOptions();
            options.blockFrames = blockFrames;
            OfflineEngine offline(options);
            offline.play();
            const double start = offline.timeline.now();
            offline.engine->schedule(Voice::kick, impulse(1, 64, 0.5f), 1.0f,
                                     OfflineEngine::nanos(start + static_cast<double>(frame) / kRate));
            // Rendering 2048 frames beyond the hit leaves room for the whole 64-frame buffer and
            // for a hit that came late.
            offline.backend->render(frame + 2048);
            EXPECT_EQ(offline.firstSoundingFrame(), frame) << "block " << blockFrames;
            // A mono hit comes out at its full 0.5 on both channels: nothing is lost to panning,
            // and the kick's own gain leaves the level as it is.
            EXPECT_NEAR(offline.backend->captured()[0][static_cast<std::size_t>(frame)], 0.5f, 1e-4f);
            EXPECT_NEAR(offline.backend->captured()[1][static_cast<std::size_t>(frame)], 0.5f, 1e-4f);
        }
    }
}

TEST(SynthEngineScheduling, OutputLatencyDoesNotMoveTheFrame) {
    // The host time names the frame being rendered then; the device's latency is added on top.
    OfflineAudioBackend::Options options = OfflineEngine::defaultOptions();
    // About 1632 frames. If the engine shifted the host time by this much, the hit could not land
    // on frame 1000.
    options.outputLatency = 0.037;
    OfflineEngine offline(options);
    offline.play();
    offline.engine->schedule(Voice::bass, impulse(1, 64, 0.5f), 1.0f,
                             OfflineEngine::nanos(offline.timeline.now() + 1000.0 / kRate));
    offline.backend->render(4096);
    EXPECT_EQ(offline.firstSoundingFrame(), 1000);
}

TEST(SynthEngineScheduling, HitsRotateThroughTheVoicesPool) {
    OfflineEngine offline;
    const auto hat = impulse(1, 16, 0.1f);
    std::vector<int> used;
    for (int i = 0; i < 5; ++i) {
        // Read before the call, so it is the player this hit will take. The pool has four players,
        // so the fifth hit wraps round to 0 and leaves the cursor at 1. The engine was never
        // started: rotation does not depend on running players.
        used.push_back(offline.engine->cursor(Voice::hat));
        offline.engine->schedule(Voice::hat, hat, 1.0f, 0);
    }
    EXPECT_EQ(used, (std::vector<int>{0, 1, 2, 3, 0}));
    EXPECT_EQ(offline.engine->cursor(Voice::hat), 1);
}

TEST(SynthEngineScheduling, QuietOrUnplayableHitsAreDroppedWithoutMovingTheCursor) {
    struct Case {
        const char* what;
        Voice voice;
        SharedPcmBuffer buffer;
        float velocity;
        bool kept;
    };
    // The limit applies to velocity times the voice's gain. On the pad 0.003 is dropped and 0.0059
    // kept, so its gain lies between about 0.17 and 0.33, while the kick row shows that a level of
    // exactly 0.001 is still dropped. The remaining rows cover velocities that are not usable
    // numbers and buffers that are absent, empty or of the wrong channel count.
    const Case cases[] = {
        {"pad at 0.003 is below 0.001", Voice::pad, impulse(2, 16, 0.1f), 0.003f, false},
        {"exactly at the level", Voice::kick, impulse(1, 16, 0.1f), 0.001f, false},
        {"not a number", Voice::kick, impulse(1, 16, 0.1f), std::numeric_limits<float>::quiet_NaN(), false},
        {"negative", Voice::snare, impulse(1, 16, 0.1f), -1.0f, false},
        {"no buffer", Voice::kick, nullptr, 1.0f, false},
        {"stereo buffer on a mono voice", Voice::kick, impulse(2, 16, 0.1f), 1.0f, false},
        {"empty buffer", Voice::keys, PcmBuffer::make(PcmFormat::standard(2), 8), 1.0f, false},
        {"just above the level", Voice::pad, impulse(2, 16, 0.1f), 0.0059f, true},
    };
    for (const Case& c : cases) {
        // A new engine for each row, so the cursor starts at 0 and whatever sounds comes from this
        // row alone.
        OfflineEngine offline;
        offline.play();
        offline.engine->schedule(c.voice, c.buffer, c.velocity, OfflineEngine::nanos(offline.timeline.now() + 0.01));
        EXPECT_EQ(offline.engine->cursor(c.voice), c.kept ? 1 : 0) << c.what;
        offline.backend->render(2048);
        // firstSoundingFrame() gives -1 when nothing was heard. The one hit that is kept peaks
        // somewhere between 0.0001 and 0.0002 and must still count as sound.
        EXPECT_EQ(offline.firstSoundingFrame() >= 0, c.kept) << c.what;
    }
}

TEST(SynthEngineScheduling, CopyCarriesVelocityTimesVoiceGainAndLeavesTheSourceAlone) {
    OfflineEngine offline;
    offline.play();
    const auto source = impulse(1, 16, 0.5f);
    offline.engine->schedule(Voice::snare, source, 0.8f, OfflineEngine::nanos(offline.timeline.now() + 0.01));
    offline.backend->render(2048);
    const std::int64_t frame = offline.firstSoundingFrame();
    ASSERT_GE(frame, 0);
    // 0.62 is the snare's gain, so the expected peak is 0.5 * 0.8 * 0.62 = 0.248.
    EXPECT_NEAR(offline.backend->captured()[0][static_cast<std::size_t>(frame)], 0.5f * 0.8f * 0.62f, 1e-5f);
    // The buffer is shared between hits. If the gain were written into it, a second hit from the
    // same buffer would be scaled twice.
    EXPECT_EQ(source->channelData(0)[0], 0.5f);
}

TEST(SynthEngineScheduling, StoppingPlayersDropsWhatWasScheduled) {
    OfflineEngine offline;
    offline.play();
    offline.engine->schedule(Voice::kick, impulse(1, 16, 0.5f), 1.0f, OfflineEngine::nanos(offline.timeline.now() + 0.05));
    // The hit is due at 0.05 s, frame 2205, so after 512 frames it is still waiting when the
    // players stop. The next render runs well past that frame and would play it if it had been
    // kept.
    offline.backend->render(512);
    offline.engine->stopPlayers();
    offline.backend->render(8192);
    EXPECT_EQ(offline.firstSoundingFrame(), -1);
    // Played again, the players take new hits.
    ASSERT_TRUE(offline.engine->startPlayers());
    offline.engine->schedule(Voice::kick, impulse(1, 16, 0.5f), 1.0f, OfflineEngine::nanos(offline.timeline.now() + 0.01));
    offline.backend->render(2048);
    EXPECT_GE(offline.firstSoundingFrame(), 0);
}

TEST(SynthEngineControls, GrooveRetimesTheDelaysOnlyWhenTheyMoveEnough) {
    struct Case {
        double stepDuration;
        double left;
        double right;
    };
    // Applied in order on one engine: each row starts from the previous row's delay times.
    const Case cases[] = {
        {0.125, 0.375, 0.25},  // 3 and 2 steps
        {0.13, 0.375, 0.25},   // targets 0.39 and 0.26 differ by at most 0.02: unchanged
        {0.01, 0.1, 0.1},      // floor
        {1.0, 1.5, 1.5},       // ceiling
        {std::numeric_limits<double>::quiet_NaN(), 1.5, 1.5},
    };
    OfflineEngine offline;
    // These starting values matter for the first row: its targets are 0.075 s and 0.05 s away,
    // both more than the 0.02 s that counts as a real move.
    EXPECT_DOUBLE_EQ(offline.engine->mixGraph().delayL.delayTime(), 0.3);
    EXPECT_DOUBLE_EQ(offline.engine->mixGraph().delayR.delayTime(), 0.2);
    for (const Case& c : cases) {
        offline.engine->setGroove(c.stepDuration);
        EXPECT_DOUBLE_EQ(offline.engine->mixGraph().delayL.delayTime(), c.left) << c.stepDuration;
        EXPECT_DOUBLE_EQ(offline.engine->mixGraph().delayR.delayTime(), c.right) << c.stepDuration;
    }
}

TEST(SynthEngineControls, IdleGainMovesOnlyBeyondItsThresholdOrBackToUnity) {
    struct Case {
        float gain;
        float expected;
    };
    // One engine takes the rows in order, so each gain is compared with the one left in force by
    // the row before. 0.9994 is 0.0006 below unity but only 0.0004 from the 0.999 already applied,
    // so it is ignored.
    const Case cases[] = {
        {0.9996f, 1.0f},    // less than 0.0005 below 1: nothing
        {0.999f, 0.999f},   // more: applied
        {0.9994f, 0.999f},  // 0.0004 away: nothing
        {1.0f, 1.0f},       // exactly 1 always returns to unity
        {0.5f, 0.5f},
        {0.5004f, 0.5f},
        {0.05f, 0.05f},
    };
    OfflineEngine offline;
    for (const Case& c : cases) {
        offline.engine->setIdleGain(c.gain);
        // idleGain() reports the gain in force, not the one last asked for, and the bus must hold
        // the same value.
        EXPECT_EQ(offline.engine->idleGain(), c.expected) << c.gain;
        EXPECT_EQ(offline.engine->mixGraph().idleBus.outputVolume(), c.expected) << c.gain;
    }
}

TEST(SynthEngineControls, VolumeIsTheMainMixersOutputVolume) {
    OfflineEngine offline;
    // Set before the engine starts, so the check after play() also shows that starting does not
    // reset the volume. The 0.8 impulse should then come out at 0.8 * 0.25 = 0.2.
    offline.engine->setVolume(0.25f);
    EXPECT_EQ(offline.engine->volume(), 0.25f);
    offline.play();
    EXPECT_EQ(offline.engine->mixGraph().mainMixer.outputVolume(), 0.25f);
    offline.engine->schedule(Voice::kick, impulse(1, 16, 0.8f), 1.0f, OfflineEngine::nanos(offline.timeline.now() + 0.05));
    offline.backend->render(4096);
    const std::int64_t frame = offline.firstSoundingFrame();
    ASSERT_GE(frame, 0);
    EXPECT_NEAR(offline.backend->captured()[0][static_cast<std::size_t>(frame)], 0.2f, 1e-4f);
}

TEST(SynthEngineControls, AKickDucksTheMusicBusButNotTheDrums) {
    // A steady keys tone, or a steady tone on the kick's own players; a kick registered at
    // T = 0.03 s with depth 0.5. Volume changes reach the output after the limiter's 5 ms
    // look-ahead. At T + 17 ms the keys are at half level, at T + 140 ms back to full; the drums
    // never move. (All before 0.2 s, when the first delay echo would join in; the keys' small
    // reverb send, which the ducker does not touch, is what the tolerances leave room for.) The
    // same whatever the device's latency: host times name the frames being rendered, so the dip
    // must land on the kick's frames, not a latency before them.
    const auto levelAround = [](const std::vector<float>& samples, double seconds) {
        // The 200-frame window holds two whole periods of the 441 Hz tone, 100 frames each, so it
        // contains a crest whatever the phase. The centre must lie at least 100 frames inside the
        // samples, because the unsigned index would wrap below that; the times used here, 0.015 s
        // to 0.17 s, all do.
        const auto centre = static_cast<std::size_t>(seconds * kRate);
        float peak = 0.0f;
        for (std::size_t i = centre - 100; i < centre + 100; ++i) peak = std::max(peak, std::fabs(samples[i]));
        return peak;
    };
    // Each latency is tried on the music bus, through the keys, and on the drum bus, through the
    // kick's players.
    for (const auto& [latency, voice] : {std::pair{0.0, Voice::keys}, std::pair{0.0, Voice::kick},
                                         std::pair{0.15, Voice::keys}, std::pair{0.15, Voice::kick}}) {
        SCOPED_TRACE(::testing::Message() << "output latency " << latency << " s");
        OfflineAudioBackend::Options options = OfflineEngine::defaultOptions();
        options.blockFrames = 64;
        options.outputLatency = latency;
        OfflineEngine offline(options);
        offline.play();
        const double start = offline.timeline.now();
        offline.engine->schedule(voice, tone(voice == Voice::keys ? 2 : 1, 0.5, 441.0, 0.5f), 1.0f, OfflineEngine::nanos(start));
        // duck() takes its time in seconds on the same clock, while schedule() takes nanoseconds.
        offline.engine->duck(start + 0.03, 0.5f);
        offline.backend->render(static_cast<std::int64_t>(0.25 * kRate));
        const std::vector<float>& left = offline.backend->captured()[0];
        // Measured 15 ms before the kick. The later levels are divided by this one, so the voices'
        // different gains cancel out; the assertion below keeps a silent output from being used as
        // the divisor.
        const float before = levelAround(left, 0.015);
        ASSERT_GT(before, 0.01f);
        const bool ducks = voice == Voice::keys;
        // 0.047 s is T + 17 ms, the bottom of the dip, and 0.17 s is T + 140 ms, after the
        // recovery.
        EXPECT_NEAR(levelAround(left, 0.047) / before, ducks ? 0.5f : 1.0f, 0.05f) << voiceIndex(voice);
        EXPECT_NEAR(levelAround(left, 0.17) / before, 1.0f, 0.02f) << voiceIndex(voice);
    }
}

TEST(SynthEngineGraph, EveryBusNumbersItsInputsInBuildOrder) {
    OfflineEngine offline;
    const MixGraph& graph = offline.engine->mixGraph();
    // Builds the name a player node carries, its voice number and then its place in the pool, so
    // inputs can be compared by name.
    const auto player = [](int voice, int index) { return "player." + std::to_string(voice) + "." + std::to_string(index); };
    struct Case {
        const MixerNode* bus;
        std::vector<std::string> inputs;
    };
    std::vector<std::string> drum, reverb, music;
    const int sends[] = {2, 3, 4, 5, 6, 7};
    // Voice 1, the bass, is left out because it has a bus of its own. The order of voices, and of
    // players within each, is the order in which the inputs must have been connected.
    for (int v : {0, 2, 3, 4, 5}) {
        for (int i = 0; i < MixGraph::layouts()[static_cast<std::size_t>(v)].players; ++i) drum.push_back(player(v, i));
    }
    for (int v : sends) {
        for (int i = 0; i < MixGraph::layouts()[static_cast<std::size_t>(v)].players; ++i) reverb.push_back(player(v, i));
    }
    for (int v : {6, 7}) {
        for (int i = 0; i < MixGraph::layouts()[static_cast<std::size_t>(v)].players; ++i) music.push_back(player(v, i));
    }
    const Case cases[] = {
        {&graph.drumBus, drum},
        {&graph.bassBus, {player(1, 0), player(1, 1), player(1, 2)}},
        {&graph.musicBus, music},
        {&graph.reverbSend, reverb},
        {&graph.idleBus, {"drumBus", "bassBus", "musicBus", "delayLBus", "delayRBus", "reverb"}},
        {&graph.delayLBus, {"delayL"}},
        {&graph.delayRBus, {"delayR"}},
        {&graph.mainMixer, {"idleBus"}},
    };
    for (const Case& c : cases) {
        // A fatal check, because the loop below indexes the expected names by the bus's own input
        // count.
        ASSERT_EQ(c.bus->inputCount(), static_cast<int>(c.inputs.size())) << c.bus->name();
        for (int bus = 0; bus < c.bus->inputCount(); ++bus) {
            EXPECT_EQ(c.bus->inputSource(bus)->name(), c.inputs[static_cast<std::size_t>(bus)]) << c.bus->name() << " " << bus;
        }
    }
    EXPECT_EQ(graph.reverbSend.inputCount(), 18);
}

TEST(SynthEngineGraph, ReverbSendLevelsAreThePerInputVolumesAndDirectPathsStayAtOne) {
    OfflineEngine offline;
    const MixGraph& graph = offline.engine->mixGraph();
    // Six runs of equal levels, for the six sending voices 2 to 7 in input order: 2 + 2 + 4 + 2 +
    // 6 + 2 players make the 18 inputs.
    const float expected[] = {0.26f, 0.26f, 0.3f, 0.3f, 0.18f, 0.18f, 0.18f, 0.18f, 0.28f, 0.28f,
                              0.1f,  0.1f,  0.1f, 0.1f, 0.1f,  0.1f,  0.14f, 0.14f};
    for (int bus = 0; bus < 18; ++bus) EXPECT_EQ(graph.reverbSend.inputVolume(bus), expected[bus]) << bus;
    // The voice's gain is already in the scheduled copy, so an input volume other than 1 would
    // scale a drum hit a second time.
    for (int bus = 0; bus < graph.drumBus.inputCount(); ++bus) EXPECT_EQ(graph.drumBus.inputVolume(bus), 1.0f);
}

TEST(SynthEngineGraph, KickAndBassNeverReachTheReverb) {
    // A long kick and bass: if either leaked into the reverb, its tail would ring on after.
    OfflineEngine offline;
    offline.play();
    const double now = offline.timeline.now();
    offline.engine->schedule(Voice::kick, tone(1, 0.2, 110.0, 0.5f), 1.0f, OfflineEngine::nanos(now + 0.01));
    offline.engine->schedule(Voice::bass, tone(1, 0.2, 55.0, 0.5f), 1.0f, OfflineEngine::nanos(now + 0.01));
    offline.backend->render(static_cast<std::int64_t>(kRate));
    const std::vector<float>& left = offline.backend->captured()[0];
    float tail = 0.0f;
    // The tones end at 0.21 s and the limiter adds about 5 ms, so from 0.25 s on only a tail could
    // remain. The expected value is exactly zero, so the faintest leak shows.
    for (std::size_t i = static_cast<std::size_t>(0.25 * kRate); i < left.size(); ++i) tail = std::max(tail, std::fabs(left[i]));
    EXPECT_EQ(tail, 0.0f);

    // The counterpart that gives the zero above its meaning: a snare of the same length does ring
    // on after 0.25 s, so the reverb works and this measurement can hear it.
    OfflineEngine withSnare;
    withSnare.play();
    withSnare.engine->schedule(Voice::snare, tone(1, 0.2, 200.0, 0.5f), 1.0f, OfflineEngine::nanos(withSnare.timeline.now() + 0.01));
    withSnare.backend->render(static_cast<std::int64_t>(kRate));
    const std::vector<float>& snare = withSnare.backend->captured()[0];
    float snareTail = 0.0f;
    for (std::size_t i = static_cast<std::size_t>(0.25 * kRate); i < snare.size(); ++i) snareTail = std::max(snareTail, std::fabs(snare[i]));
    EXPECT_GT(snareTail, 1e-4f);
}

TEST(SynthEngineLifecycle, StartingARunningEngineChangesNothing) {
    OfflineEngine offline;
    offline.play();
    const double firstStart = offline.engine->lastStart();
    EXPECT_EQ(firstStart, offline.timeline.now());
    offline.backend->render(4096);
    EXPECT_EQ(offline.engine->startEngine(), "");
    // Rendering has gone on since the first start, and the second call must not replace that start
    // time with a later one.
    EXPECT_EQ(offline.engine->lastStart(), firstStart);
    EXPECT_EQ(offline.backend->framesRendered(), 4096);  // the stream was not restarted
}

TEST(SynthEngineLifecycle, AFailedStartPassesTheReasonOnAndChangesNothing) {
    OfflineEngine offline;
    offline.backend->failNextStart("the device is busy.");
    EXPECT_EQ(offline.engine->startEngine(), "the device is busy.");
    // Minus infinity stands for an engine that has never started; a failed attempt must not leave
    // a time behind.
    EXPECT_EQ(offline.engine->lastStart(), -std::numeric_limits<double>::infinity());
    EXPECT_FALSE(offline.engine->isRunning());
    // Players cannot start on an engine that is not running, and the refusal must not leave the
    // ducker running either.
    EXPECT_FALSE(offline.engine->startPlayers());
    EXPECT_FALSE(offline.engine->ducker().isRunning());
}

TEST(SynthEngineLifecycle, WithoutAnOutputEveryStartFailsWithOneClearReason) {
    VirtualTimeline timeline;
    SynthEngine engine(PcmFormat::standard(1), PcmFormat::standard(2), std::make_unique<NoAudioBackend>(),
                       timeline.makeQueue("ducker"));
    // Tried twice, so the reason must not change or vanish after the first failure.
    for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(engine.startEngine(), NoAudioBackend::kReason);
    EXPECT_FALSE(engine.startPlayers());
    // With no output the latency is NaN, which never equals anything, itself included, so it needs
    // isnan().
    EXPECT_TRUE(std::isnan(engine.outputPresentationLatency()));
}

TEST(SynthEngineLifecycle, TheDuckerLooksOneBlockAheadWhateverTheDevicesLatency) {
    // The presentation latencies include a negative one and NaN, values no real device should
    // give. None may alter the look-ahead, since host times name the frames being rendered and not
    // those being heard.
    for (const double presentation : {0.5, 0.15, 0.01, 0.0, -0.1, std::numeric_limits<double>::quiet_NaN()}) {
        OfflineAudioBackend::Options options;
        options.outputLatency = presentation;
        OfflineEngine offline(options);
        offline.play();
        EXPECT_DOUBLE_EQ(offline.engine->ducker().latency(), SynthEngine::kDuckerLookAhead) << presentation;
        EXPECT_TRUE(offline.engine->ducker().isRunning());
    }
}

TEST(SynthEngineLifecycle, AStreamThatEndsOnItsOwnIsReportedAndCanBeRestarted) {
    OfflineEngine offline;
    int reports = 0;
    offline.engine->setOnConfigurationChange([&] { ++reports; });
    offline.play();
    offline.backend->failStream("the device went away.");
    // Exactly one report for one failure. Stopping and starting again is left to the caller, as
    // the lines below do.
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(offline.engine->isRunning());

    offline.engine->stopPlayers();
    offline.engine->stopEngine();
    // Moves the clock on so that the new start time differs from the first, which lets the check
    // on lastStart() tell them apart.
    offline.timeline.advance(0.5);
    // Frame numbers count from the start of the capture. Once it is emptied, a hit 0.01 s after
    // the restart must be found at frame 441.
    offline.backend->clearCapture();
    offline.play();
    EXPECT_EQ(offline.engine->lastStart(), offline.timeline.now());
    offline.engine->schedule(Voice::kick, impulse(1, 16, 0.5f), 1.0f, OfflineEngine::nanos(offline.timeline.now() + 0.01));
    offline.backend->render(2048);
    EXPECT_EQ(offline.firstSoundingFrame(), 441);
}

TEST(SynthEngineLifecycle, SilenceCountsFromTheLastAudibleBlockOfTheTailsAndAfreshFromEachStart) {
    // A keys note rings on through the reverb and the delays long after it ends. Every quarter of
    // a second the engine's count must be the run of trailing blocks in what it played that stay
    // below -80 dBFS on both channels.
    OfflineEngine offline;
    offline.play();
    // The note is 0.3 s long and begins 0.01 s from now, so it ends at 0.31 s. Sound after that
    // comes from the reverb and the delays.
    const double noteEnd = offline.timeline.now() + 0.31;
    offline.engine->schedule(Voice::keys, tone(2, 0.3, 440.0, 0.8f), 1.0f, OfflineEngine::nanos(noteEnd - 0.3));
    const auto block = static_cast<std::size_t>(offline.backend->blockFrames());
    double silentFrom = -1.0;
    // At most 40 checks of a quarter second each, ten seconds in all, so a tail that never fades
    // fails the test instead of looping for ever.
    for (int check = 0; check < 40 && silentFrom < 0.0; ++check) {
        offline.backend->render(static_cast<std::int64_t>(kRate / 4));
        const auto& out = offline.backend->captured();
        std::size_t quiet = 0;
        // Walks back from the end in whole blocks, because the engine counts silence by the block.
        // The condition is tested before each step, so the unsigned end cannot drop below zero.
        for (std::size_t end = out[0].size(); end >= block; end -= block) {
            float peak = 0.0f;
            for (std::size_t i = end - block; i < end; ++i) peak = std::max({peak, std::fabs(out[0][i]), std::fabs(out[1][i])});
            // 1e-4 is -80 dBFS. One sample at or above it on either channel makes the whole block
            // audible and ends the run.
            if (peak >= 1e-4f) break;
            quiet += block;
        }
        ASSERT_DOUBLE_EQ(offline.engine->silentSeconds(), static_cast<double>(quiet) / kRate) << "at check " << check;
        // Half a second of silence is needed before the tail counts as over, since the delays
        // start out at 0.3 s and 0.2 s and a shorter limit could mistake a gap between echoes for
        // the end. Taking the silent time from the clock gives the moment the silence began.
        if (offline.engine->silentSeconds() >= 0.5) silentFrom = offline.timeline.now() - offline.engine->silentSeconds();
    }
    ASSERT_GE(silentFrom, 0.0) << "the tails rang on for ten seconds";
    EXPECT_GT(silentFrom - noteEnd, 1.0) << "the tails of the reverb and the delays were not heard";
    RecordProperty("tailMs", static_cast<int>(std::lround((silentFrom - noteEnd) * 1000)));

    offline.engine->pauseEngine();
    EXPECT_FALSE(offline.engine->isRunning());
    offline.play();
    // More than half a second of silence had built up before the pause, so a zero here shows that
    // starting cleared the count.
    EXPECT_EQ(offline.engine->silentSeconds(), 0.0);
}

TEST(SynthEngineTap, DeliversTheMainMixOutputIn2048FrameStereoBuffers) {
    OfflineEngine offline;
    std::vector<SharedPcmBuffer> delivered;
    // Set before play(), so the first buffer is caught and can be compared with the output from
    // frame 0.
    offline.engine->setOnBuffer([&](SharedPcmBuffer buffer) { delivered.push_back(std::move(buffer)); });
    offline.play();
    offline.engine->schedule(Voice::keys, tone(2, 0.2, 440.0, 0.5f), 1.0f, OfflineEngine::nanos(offline.timeline.now()));
    offline.backend->render(3 * 2048);
    offline.engine->stopEngine();  // the tap thread is gone: delivery below is ours alone
    offline.engine->flushTap();
    ASSERT_GE(delivered.size(), 2u);
    for (const SharedPcmBuffer& buffer : delivered) {
        EXPECT_EQ(buffer->frameLength(), 2048u);
        EXPECT_EQ(buffer->channelCount(), 2u);
    }
    // The tap sits before the limiter: the output is the same signal, the look-ahead later.
    const std::uint32_t lookAhead = offline.engine->mixGraph().limiter.latencyFrames();
    const std::vector<float>& out = offline.backend->captured()[0];
    float largest = 0.0f;
    // The bound stops where the shifted index would reach frame 2048. The samples agree this
    // closely because the note stays below the limiter's threshold, so the limiter only delays it.
    for (std::uint32_t i = 0; i + lookAhead < 2048; ++i) {
        EXPECT_NEAR(delivered[0]->channelData(0)[i], out[i + lookAhead], 1e-6f) << i;
        largest = std::max(largest, std::fabs(out[i + lookAhead]));
    }
    // Without this, two silent signals would also pass the comparison above.
    EXPECT_GT(largest, 0.01f);
}

TEST(SynthEngineTap, HoldsTheOutputBackForTheDevicesLatencySoThatTheAnalysisHearsWhatTheEarDoes) {
    OfflineAudioBackend::Options options = OfflineEngine::defaultOptions();
    // The device latency in frames, equal to two tap buffers or about 93 ms. It is set in whole
    // frames so the moment of delivery can be predicted exactly.
    constexpr std::int64_t kHeld = 4096;
    options.outputLatency = static_cast<double>(kHeld) / 44100.0;
    OfflineEngine offline(options);
    std::vector<SharedPcmBuffer> delivered;
    offline.engine->setOnBuffer([&](SharedPcmBuffer buffer) { delivered.push_back(std::move(buffer)); });
    offline.play();
    offline.engine->schedule(Voice::keys, tone(2, 0.2, 440.0, 0.5f), 1.0f, OfflineEngine::nanos(offline.timeline.now()));
    // Asking for one frame renders a whole block, which is how the test learns the block size.
    const std::int64_t block = offline.backend->render(1);
    // Brings the total to one block short of 2048 + 4096 = 6144 frames. With 512-frame blocks that
    // is 512 + 5120 = 5632, and the next single block completes it, so nothing may be delivered
    // before that block and exactly one buffer after it.
    offline.backend->render(2048 + kHeld - 2 * block);
    offline.engine->flushTap();
    EXPECT_TRUE(delivered.empty()) << "a buffer went out before its last frame was heard";
    offline.backend->render(block);
    offline.engine->stopEngine();  // the tap thread is gone: delivery below is ours alone
    offline.engine->flushTap();
    ASSERT_EQ(delivered.size(), 1u);
    // The buffer handed on is the oldest one, the one being heard, not the newest.
    const std::uint32_t lookAhead = offline.engine->mixGraph().limiter.latencyFrames();
    const std::vector<float>& out = offline.backend->captured()[0];
    for (std::uint32_t i = 0; i + lookAhead < 2048; ++i) {
        ASSERT_NEAR(delivered[0]->channelData(0)[i], out[i + lookAhead], 1e-6f) << i;
    }
}

}  // namespace
