// The headless program plays into a private PulseAudio null sink for minutes, with the built-in
// stress test at its maximum for a stretch in the middle, and is watched from outside: its
// diagnostics (steps played late, clock resynchronisations, output underruns), its resident
// memory and open descriptors in /proc, and the sound that still reaches the sink at the end.
//
// Five minutes by default; CORVATUNE_SOAK_MINUTES=60 (scripts/soak.sh 60) runs the long one.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "ProgramUnderTest.h"
#include "support/ChildProcess.h"
#include "support/PulseAudioServer.h"

namespace corvatune::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Longer than a pad lives outside the sound caches (its seven seconds): the least memory held over
// this many seconds of reports has no pad in flight.
constexpr std::size_t kFloorWindowSeconds = 10;

double soakMinutes() {
    const char* text = std::getenv("CORVATUNE_SOAK_MINUTES");
    const double minutes = text != nullptr ? std::atof(text) : 0.0;
    return minutes >= 1 ? minutes : 5.0;
}

/// The plan of one run, in seconds from the program's start.
struct Plan {
    double duration;
    double warmUp;       // resident memory and descriptors are first taken here
    double settled;      // memory growth is measured from here: after the stress test, whose
                         // faster tempo brings new note lengths into the sound caches
    double stressFrom;   // the stress test at max from here …
    double stressFor;    // … for this long: a sixth of the run, at least a minute when it fits
    double recordFrom;   // what reaches the sink is recorded from here …
    double recordUntil;  // … to here, while the program still plays
    double finalSample;  // the last figures, just before the end
};

Plan planFor(double minutes) {
    const double duration = minutes * 60;
    const double stressFrom = duration * 0.4;
    const double stressFor = std::min(std::max(60.0, duration / 6), duration * 0.35);  // over well before the end
    return Plan{duration,
                std::min(60.0, duration / 5),
                stressFrom + stressFor + std::min(30.0, duration / 10),
                stressFrom,
                stressFor,
                duration - 12,
                duration - 4,
                duration - 8};
}

void sleepUntil(Clock::time_point when) { std::this_thread::sleep_until(when); }

TEST(Soak, PlaysOnWithoutLateStepsUnderrunsLeaksOrLostDescriptors) {
    const Plan plan = planFor(soakMinutes());
    PulseAudioServer server;
    std::string why;
    if (!server.start(&why)) GTEST_SKIP() << "no private PulseAudio server: " << why;
    server.exportAddress();
    server.startKeepAlive();
    QTemporaryDir directory;
    const std::string dir = directory.path().toStdString();
    const auto seconds = [](double s) { return std::to_string(s); };
    const auto started = Clock::now();
    const auto at = [&](double s) { return started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); };
    ChildProcess program(ChildProcess::Spec{
        .arguments = {CORVATUNE_PROGRAM, "--headless", "--duration", seconds(plan.duration), "--stress", "max",
                      "--stress-from", seconds(plan.stressFrom), "--stress-for", seconds(plan.stressFor)},
        .environment = {"CORVATUNE_DIAGNOSTICS=1", "XDG_CONFIG_HOME=" + dir + "/config"},
        .standardOutput = dir + "/out.txt",
        .standardError = dir + "/err.txt"});
    ASSERT_TRUE(program.isStarted());
    const pid_t pid = program.pid();

    // Samples every half second during the stress test (to see its memory blocks come and go),
    // every five seconds otherwise.
    std::optional<ProcessFigures> baseline;
    std::optional<ProcessFigures> settled;
    std::optional<ProcessFigures> last;
    std::int64_t stressPeakKiB = 0;
    std::vector<std::string> descriptorChanges;
    std::unique_ptr<PulseAudioServer::Recorder> recorder;
    for (double t = plan.warmUp; t < plan.finalSample;) {
        sleepUntil(at(t));
        ASSERT_TRUE(program.isRunning()) << "the program ended early at " << t << " s:\n" << readText(dir + "/err.txt");
        const auto figures = processFigures(pid);
        ASSERT_TRUE(figures.has_value());
        if (!baseline) baseline = figures;
        if (!settled && t >= plan.settled) settled = figures;
        if (figures->openDescriptors != baseline->openDescriptors) {
            descriptorChanges.push_back(std::to_string(figures->openDescriptors) + " at " + std::to_string(int(t)) + " s");
        }
        if (t >= plan.stressFrom && t < plan.stressFrom + plan.stressFor) {
            stressPeakKiB = std::max(stressPeakKiB, figures->residentKiB);
        }
        const bool stressing = t + 5 > plan.stressFrom && t < plan.stressFrom + plan.stressFor;
        t = std::min(t + (stressing ? 0.5 : 5.0), plan.finalSample);
        if (!recorder && t >= plan.recordFrom) {
            recorder = server.record("end.wav");
        }
    }
    sleepUntil(at(plan.finalSample));
    last = processFigures(pid);
    ASSERT_TRUE(last.has_value()) << "the program was gone before its end";
    ASSERT_TRUE(recorder) << "the plan left no time to record";
    sleepUntil(at(plan.recordUntil));
    const PulseAudioServer::Recording end = recorder->stop();

    const int status = program.stop(0, plan.duration + 30 - std::chrono::duration<double>(Clock::now() - started).count());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << readText(dir + "/err.txt");

    // The program's own account, taken at its exit, of the whole run.
    const std::vector<Diagnostics> reports = readDiagnostics(dir + "/err.txt");
    ASSERT_GE(reports.size(), static_cast<std::size_t>(plan.duration * 0.9)) << "about one line a second";
    const Diagnostics& final = reports.back();
    // When each count first moved, in seconds from the start (a line a second): during the
    // stress test or not.
    const auto firstMoved = [&reports](auto count) {
        for (std::size_t i = 0; i < reports.size(); ++i) {
            if (count(reports[i]) > 0) return " (first at about " + std::to_string(i + 1) + " s)";
        }
        return std::string();
    };
    const std::string stressWindow = "; the stress test ran from " + std::to_string(int(plan.stressFrom)) + " s to " +
                                     std::to_string(int(plan.stressFrom + plan.stressFor)) + " s";
    EXPECT_EQ(final.lateSteps, 0) << "steps handed to the engine after their time"
                                  << firstMoved([](const Diagnostics& d) { return d.lateSteps; }) << stressWindow;
    EXPECT_EQ(final.resyncs, 0) << "stalls of more than 0.25 s after which steps were skipped"
                                << firstMoved([](const Diagnostics& d) { return d.resyncs; }) << stressWindow;
    EXPECT_EQ(final.underruns, 0) << "blocks the output ran dry for"
                                  << firstMoved([](const Diagnostics& d) { return d.underruns; }) << stressWindow;
    EXPECT_EQ(final.error, "");

    // The stress test really loaded the machine: each of its workers sweeps a 48 MiB block.
    EXPECT_GT(stressPeakKiB - baseline->residentKiB, 24 * 1024) << "no stress test seen in the resident memory";
    EXPECT_TRUE(descriptorChanges.empty()) << baseline->openDescriptors << " descriptors after the warm-up, then "
                                           << ::testing::PrintToString(descriptorChanges);
    // At most 1 MB an hour of growth, measured from after the stress test to the end. The rendered
    // sounds are kept on purpose, in bounded caches that fill as the tempo wanders into new note
    // lengths: the program reports what they hold, and that is not counted as growth; nor are the
    // holes that evicted sounds leave in the heap, which the allocator keeps for reuse (they moved
    // the resident size by about 2 MiB either way within a few minutes). Each line of the
    // program's report holds the three figures at one moment. A pad (2.4 MB) lives outside the
    // caches while it renders and while a voice still plays one the cache let go, for up to its
    // seven seconds: so the growth is that of the floor, the least of a window longer than that,
    // after the stress test and at the end. A leak raises the floor. On top of the slope, 256 KiB
    // for the allocator's own settling (pages of its arenas touched once by a rare large step); a
    // window of minutes cannot tell a slope of 1 MB/h from that noise, so a short run allows
    // 2 MiB in all, which still catches a leak of a buffer per step (hundreds of MB in minutes);
    // the hour's run holds to the slope.
    ASSERT_TRUE(settled.has_value()) << "the plan left no time after the stress test";
    const auto heldKiB = [](const Diagnostics& d) { return d.residentKiB - d.soundCacheKiB - d.heapFreeKiB; };
    const auto floorFrom = [&](double second) {
        const auto first = static_cast<std::size_t>(std::max(second - 1, 0.0));
        const Diagnostics* least = nullptr;
        for (std::size_t i = first; i < std::min(first + kFloorWindowSeconds, reports.size()); ++i) {
            if (least == nullptr || heldKiB(reports[i]) < heldKiB(*least)) least = &reports[i];
        }
        return least;
    };
    const Diagnostics* settledFloor = floorFrom(plan.settled);
    const Diagnostics* finalFloor = floorFrom(plan.finalSample - kFloorWindowSeconds);
    ASSERT_TRUE(settledFloor != nullptr && finalFloor != nullptr) << "no report after the stress test";
    ASSERT_GE(finalFloor->residentKiB, 0) << "the report holds no resident memory";
    const std::int64_t cacheGrowthKiB = finalFloor->soundCacheKiB - settledFloor->soundCacheKiB;
    const std::int64_t heapFreeGrowthKiB = finalFloor->heapFreeKiB - settledFloor->heapFreeKiB;
    const double hours = (plan.finalSample - plan.settled) / 3600;
    const std::int64_t growthKiB = heldKiB(*finalFloor) - heldKiB(*settledFloor);
    const auto slopeKiB = static_cast<std::int64_t>(256 + 1024 * hours);
    const std::int64_t allowedKiB = hours < 10.0 / 60 ? std::max<std::int64_t>(slopeKiB, 2048) : slopeKiB;
    EXPECT_LE(growthKiB, allowedKiB) << "resident memory " << settledFloor->residentKiB
                                     << " KiB after the stress test, " << finalFloor->residentKiB
                                     << " KiB at the end, of which the sound caches grew by " << cacheGrowthKiB
                                     << " KiB and the heap's free space by " << heapFreeGrowthKiB << " KiB";
    RecordProperty("soundCacheGrowthKiB", static_cast<int>(cacheGrowthKiB));
    RecordProperty("heapFreeGrowthKiB", static_cast<int>(heapFreeGrowthKiB));
    RecordProperty("residentGrowthKiB", static_cast<int>(growthKiB));
    RecordProperty("residentKiB", static_cast<int>(finalFloor->residentKiB));

    // Still playing at the end: the sink heard the music in the last seconds.
    ASSERT_GT(end.left.size(), std::size_t{44100}) << "the recording of the end is too short";
    EXPECT_GT(rms(end.left), 0.001) << "silence at the end of the run";
}

}  // namespace
}  // namespace corvatune::testing
