// A performance captured on virtual time replays to the same hits; replays are bit-identical and
// a changed figure changes the music only from its step on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "conductor/ConductorRig.h"
#include "replay/TraceCapture.h"
#include "replay/TraceReplay.h"

namespace corvatune {
namespace {

using testing::RecordingSynth;
using testing::ScriptedMetrics;

/// Figures that move every sample, so every step plays something of its own.
SystemMetrics busyMachine(int sample) {
    // The figures depend on the sample number alone, so each run of the suite performs the same
    // piece. The sine keeps cpu between 0.05 and 0.85.
    SystemMetrics m;
    const double phase = sample * 0.37;
    m.cpu = 0.45 + 0.4 * std::sin(phase);
    m.externalCPU = m.cpu * 0.9;
    // Cores lie 1.3 radians apart on the same wave, so they differ from one another within a
    // sample. Each stays between 0.05 and 0.95.
    for (int core = 0; core < 6; ++core) m.cores.push_back(0.5 + 0.45 * std::sin(phase + core * 1.3));
    m.ramUsed = 0.6 + 0.3 * std::sin(phase * 0.2);
    m.ramUsedGB = m.ramUsed * 16;
    m.ramTotalGB = 16;
    // Pressure is 4 for the first ten samples of every fifty and 1 for the other forty: samples 0
    // to 9, then 50 to 59, and so on.
    m.pressure = sample % 50 < 10 ? 4 : 1;
    m.memActivity = 0.5 + 0.5 * std::cos(phase * 0.7);
    return m;
}

// Holds a live hit in the terms a replay uses, with steps counted from 0 and time from the first
// step, so the two lists can be compared index by index.
struct LiveHit {
    std::int64_t step;
    double time;  // relative to the first step
    Voice voice;
    float velocity;
};

/// Plays on virtual time with a capture attached, as headless play does, changing settings midway.
class CapturedPerformance {
public:
    // The parts hold references to members, and beforeStep captures this, so the object must stay
    // at one address while the conductor lives.
    explicit CapturedPerformance(std::filesystem::path tracePath) {
        synth_.clock = &timeline_.clock();
        // ASSERT macros cannot be used in a constructor, so a failed open is recorded here and
        // construction goes on.
        EXPECT_TRUE(capture_.open(tracePath.string()));
        Conductor::Parts parts{
            .engine = synth_,
            .live = live_,
            .queue = timeline_.makeQueue("conductor"),
            .postReport = [](std::function<void()>) {},
            .background = *background_,
            .monitor = std::make_unique<ScriptedMetrics>(&figures_, &script_),
            .roles = CoreRoles(CoreTopology{kinds()}),
            .rolesForCount = [](std::size_t count) { return CoreRoles(CoreTopology::allPerformance(int(count))); },
            .beforeStep = [this](const MusicSettings&) { stepStartsAtHit_.push_back(synth_.hits.size()); },
        };
        // The capture has to hook into the parts before they are moved into make(). The header is
        // then written before start(), ahead of any step.
        capture_.attach(parts);
        conductor_ = Conductor::make(std::move(parts));
        capture_.begin(TraceHeader{MusicSettings{}, kinds()});
        conductor_->start();
        timeline_.advance(0.5);  // idle polls before play must not reach the trace
    }

    // Dropping the conductor first and then running what is already due lets its leftover tasks
    // finish while the synth, the live state and the capture still exist.
    ~CapturedPerformance() {
        conductor_.reset();
        timeline_.runDue();
    }

    // Six kinds, matching the six core figures that busyMachine() fills in. The conductor's roles
    // and the trace header both come from this list, so they cannot disagree.
    static std::vector<CoreTopology::Kind> kinds() {
        using K = CoreTopology::Kind;
        return {K::efficiency, K::efficiency, K::performance, K::performance, K::performance, K::performance};
    }

    // Plays for 26 virtual seconds. The setter calls come in three groups with time advanced
    // between them, and the trace test expects exactly one change record for each group. Adding or
    // moving a call means updating those expected records.
    void perform() {
        const double playAt = timeline_.now();
        conductor_->setPlaying(true, 1);
        timeline_.advance(9);
        conductor_->setKey(2, Scale::dorian);
        conductor_->setMuted({Instrument::hat});
        timeline_.advance(6);
        conductor_->setManualBPM(131);
        conductor_->setSensitivity(0.8);
        timeline_.advance(6);
        conductor_->setManualBPM(std::nullopt);
        conductor_->setMuted({});
        timeline_.advance(5);
        conductor_->setPlaying(false, 2);
        timeline_.advance(1);
        ASSERT_TRUE(capture_.finish()) << capture_.error();
        // Works out when the first step starts, as the later of two bounds. With play pressed at
        // 5000.5 the first bound is 5000.58, and the second takes over once the engine's last
        // start time is later than 5000.33. hits() subtracts this value, so perform() has to run
        // before it.
        firstStep_ = std::max(playAt + 0.08, synth_.lastStartTime + 0.25);
    }

    // Assigns each hit to the last step that had begun when it was scheduled. With step starts {0,
    // 3, 3, 5}, hits 0 to 2 belong to step 0, hits 3 and 4 to step 2, and hit 5 to step 3. Step 1
    // played nothing and is passed over by the inner loop.
    std::vector<LiveHit> hits() const {
        std::vector<LiveHit> out;
        std::int64_t step = -1;
        for (std::size_t i = 0; i < synth_.hits.size(); ++i) {
            while (step + 1 < std::int64_t(stepStartsAtHit_.size()) && stepStartsAtHit_[step + 1] <= i) ++step;
            const auto& hit = synth_.hits[i];
            out.push_back({step, hit.time - firstStep_, hit.voice, hit.velocity});
        }
        return out;
    }
    std::size_t steps() const { return stepStartsAtHit_.size(); }

private:
    // Order matters here: live_ and background_ are built from the timeline, so it comes first and
    // is destroyed last. The conductor comes last because it uses nearly everything above it,
    // including the figures and the script by pointer.
    VirtualTimeline timeline_{5000.0};
    RecordingSynth synth_;
    LiveState live_{timeline_.clock()};
    SystemMetrics figures_;
    ScriptedMetrics::Script script_ = busyMachine;
    std::unique_ptr<DispatchQueue> background_ = timeline_.makeQueue("background");
    TraceCapture capture_;
    // Entry i is the number of hits already scheduled when step i began, so two equal neighbours
    // mark a silent step.
    std::vector<std::size_t> stepStartsAtHit_;
    double firstStep_ = 0;
    std::shared_ptr<Conductor> conductor_;
};

struct Rendered {
    ReplayResult result;
    std::vector<ReplayHit> hits;
    std::vector<float> left, right;
};

// Replays a trace held in memory and collects all it gives out. The sinks write into the local
// result by reference, which works because replayTrace() is finished before the result is
// returned. A bad header is reported as a failure but does not stop the call.
Rendered replayText(const std::string& trace) {
    Rendered out;
    std::istringstream in(trace);
    TraceReader reader(in);
    TraceHeader header;
    EXPECT_TRUE(reader.readHeader(header)) << reader.error();
    ReplaySinks sinks;
    sinks.audio = [&out](const float* const* channels, std::size_t frames) {
        out.left.insert(out.left.end(), channels[0], channels[0] + frames);
        out.right.insert(out.right.end(), channels[1], channels[1] + frames);
        return true;
    };
    sinks.hits = [&out](const ReplayHit& hit) { out.hits.push_back(hit); };
    out.result = replayTrace(header, reader, sinks);
    return out;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// One capture shared by the cases: a performance takes a while to render.
class CaptureReplay : public ::testing::Test {
protected:
    // The process id in the name keeps test processes running at the same time from sharing a
    // file. Once read into memory the file is removed, and the cases only read the shared
    // performance and text.
    static void SetUpTestSuite() {
        const auto path = std::filesystem::temp_directory_path() / ("capture-replay-" + std::to_string(getpid()) + ".jsonl");
        performance_ = new CapturedPerformance(path);
        performance_->perform();
        trace_ = new std::string(readFile(path));
        std::filesystem::remove(path);
    }
    static void TearDownTestSuite() {
        delete performance_;
        delete trace_;
    }
    static CapturedPerformance* performance_;
    static std::string* trace_;
};
CapturedPerformance* CaptureReplay::performance_ = nullptr;
std::string* CaptureReplay::trace_ = nullptr;

TEST_F(CaptureReplay, TheTraceHoldsEveryStepAndTheChangesBeforeTheirSteps) {
    std::istringstream in(*trace_);
    TraceReader reader(in);
    TraceHeader header;
    ASSERT_TRUE(reader.readHeader(header)) << reader.error();
    EXPECT_EQ(header.kinds, CapturedPerformance::kinds());
    std::size_t steps = 0;
    std::vector<SettingsChange> changes;
    TraceRecord record;
    TraceReader::Next next;
    // The loop stops at the end of the trace and on a malformed line alike, so the check after it
    // has to tell the two apart.
    while ((next = reader.next(record)) == TraceReader::Next::record) {
        if (const auto* change = std::get_if<SettingsChange>(&record)) {
            changes.push_back(*change);
        } else {
            EXPECT_EQ(std::get<SystemMetrics>(record).cores.size(), 6u);
            ++steps;
        }
    }
    EXPECT_EQ(next, TraceReader::Next::end) << reader.error();
    EXPECT_EQ(steps, performance_->steps());
    // Each group of setter calls between two steps becomes one line.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0], (SettingsChange{.rootPC = 2, .scale = Scale::dorian, .muted = std::set{Instrument::hat}}));
    EXPECT_EQ(changes[1], (SettingsChange{.sensitivity = 0.8, .manualBPM = std::optional<double>(131)}));
    // The empty tempo and the empty set are real changes, made by setManualBPM(std::nullopt) and
    // setMuted({}). They must reach the trace instead of being dropped as fields nobody touched.
    EXPECT_EQ(changes[2], (SettingsChange{.manualBPM = std::optional<double>(), .muted = std::set<Instrument>{}}));
}

TEST_F(CaptureReplay, ReplaySchedulesTheHitsTheLiveRunScheduled) {
    const Rendered replay = replayText(*trace_);
    ASSERT_TRUE(replay.result.ok) << replay.result.error;
    EXPECT_EQ(replay.result.steps, std::int64_t(performance_->steps()));
    const std::vector<LiveHit> live = performance_->hits();
    // Guards against a run that played next to nothing, for which matching lists would prove
    // little.
    ASSERT_GT(live.size(), 100u);
    ASSERT_EQ(replay.hits.size(), live.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(replay.hits[i].step, live[i].step);
        EXPECT_EQ(replay.hits[i].voice, live[i].voice);
        EXPECT_EQ(replay.hits[i].velocity, live[i].velocity);
        // Live times are differences taken on a clock near 5000, so rounding allows only a near
        // match. Step, voice and velocity must agree exactly.
        EXPECT_NEAR(replay.hits[i].time, live[i].time, 1e-6);
        // One shifted hit would make all the following ones fail too, so the comparison stops at
        // the first mismatch.
        if (::testing::Test::HasFailure()) break;
    }
}

TEST_F(CaptureReplay, ReplaysAreBitIdenticalAndEndAfterTheSoundDecays) {
    const Rendered first = replayText(*trace_);
    const Rendered second = replayText(*trace_);
    ASSERT_TRUE(first.result.ok) << first.result.error;
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.right, second.right);
    ASSERT_EQ(first.hits.size(), second.hits.size());
    // Comparing the encoded lines covers whatever a hit list would show, to the last printed
    // digit.
    for (std::size_t i = 0; i < first.hits.size(); ++i) EXPECT_EQ(encodeReplayHit(first.hits[i]), encodeReplayHit(second.hits[i]));

    double lastHit = 0;
    for (const auto& hit : first.hits) lastHit = std::max(lastHit, hit.time);
    const double seconds = first.left.size() / kReplaySampleRate;
    EXPECT_GT(seconds, kReplayFirstStepTime + lastHit);
    float tailPeak = 0;
    // The last 4410 frames of both channels must be almost silent, which shows that the render was
    // not cut off while something still rang.
    for (std::size_t i = first.left.size() - 4410; i < first.left.size(); ++i) {
        tailPeak = std::max({tailPeak, std::fabs(first.left[i]), std::fabs(first.right[i])});
    }
    EXPECT_LT(tailPeak, 1e-5f);
}

std::string withOneFigureChanged(const std::string& trace, std::int64_t targetStep) {
    std::istringstream in(trace);
    std::string out, line;
    std::int64_t step = -1;
    bool header = true;
    while (std::getline(in, line)) {
        // The condition's order does the counting: the header and the "set" lines short-circuit
        // before ++step, so only step lines advance it. Target 48 therefore picks the 49th step
        // line, however many changes come before it.
        if (!header && line.rfind("{\"set\"", 0) != 0 && ++step == targetStep) {
            std::string error;
            auto record = decodeTraceRecord(line, error);
            auto& metrics = std::get<SystemMetrics>(*record);
            // Jumps to the far side of the range so that the change is large: 0.7 becomes 0.02 and
            // 0.3 becomes 0.98. The other figures keep their decoded values.
            metrics.cpu = metrics.cpu > 0.5 ? 0.02 : 0.98;
            line = encodeTraceStep(metrics);
        }
        header = false;
        out += line + "\n";
    }
    return out;
}

TEST_F(CaptureReplay, AChangedFigureChangesTheMusicOnlyFromItsStepOn) {
    constexpr std::int64_t kChangedStep = 48;  // step 0 of bar 3: the kick marks its start
    const Rendered original = replayText(*trace_);
    const Rendered changed = replayText(withOneFigureChanged(*trace_, kChangedStep));
    ASSERT_TRUE(changed.result.ok) << changed.result.error;

    std::size_t firstOfStep = 0;
    while (original.hits[firstOfStep].step < kChangedStep) ++firstOfStep;
    for (std::size_t i = 0; i < firstOfStep; ++i) {
        EXPECT_EQ(encodeReplayHit(changed.hits[i]), encodeReplayHit(original.hits[i]));
    }
    // A different number of hits already counts as a difference. The loop therefore runs only when
    // both lists are equally long, and one index is valid in both.
    bool hitsDiffer = changed.hits.size() != original.hits.size();
    for (std::size_t i = firstOfStep; !hitsDiffer && i < original.hits.size(); ++i) {
        hitsDiffer = encodeReplayHit(changed.hits[i]) != encodeReplayHit(original.hits[i]);
    }
    EXPECT_TRUE(hitsDiffer);

    // The step is processed up to a look-ahead (and a tick) before it starts, and what it tells
    // the engine at once (the delays' groove) takes effect from the next block on.
    const double stepStart = kReplayFirstStepTime + original.hits[firstOfStep].time;
    // The first hit of the changed step stands for the step's start, which is why the step has to
    // be one with a hit right on it. Rounding down to a whole frame afterwards keeps the bound on
    // the early side.
    const double processedAt = stepStart - Conductor::kLookahead - 0.008 - 512 / kReplaySampleRate;
    const auto stepFrame = static_cast<std::size_t>(std::floor(processedAt * kReplaySampleRate));
    EXPECT_GT(stepFrame, std::size_t(5 * kReplaySampleRate));  // well inside the performance
    std::size_t firstDifference = 0;
    const std::size_t common = std::min(original.left.size(), changed.left.size());
    while (firstDifference < common && original.left[firstDifference] == changed.left[firstDifference] &&
           original.right[firstDifference] == changed.right[firstDifference]) {
        ++firstDifference;
    }
    // Both checks are needed: the first shows that the change reached the audio at all, the second
    // that it did not do so too early.
    EXPECT_LT(firstDifference, common);
    EXPECT_GE(firstDifference, stepFrame);
}

// A header with no steps is a valid trace. It must succeed with zero hits and stop within two
// seconds of audio instead of waiting for a step.
TEST(Replay, ATraceWithoutStepsRendersNothingAndEnds) {
    const Rendered replay = replayText(encodeTraceHeader(TraceHeader{}) + "\n");
    ASSERT_TRUE(replay.result.ok) << replay.result.error;
    EXPECT_EQ(replay.result.steps, 0);
    EXPECT_TRUE(replay.hits.empty());
    EXPECT_LT(replay.left.size(), std::size_t(2 * kReplaySampleRate));
}

}  // namespace
}  // namespace corvatune
