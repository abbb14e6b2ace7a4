/*
 * Drives a sleep watcher through a whole sleep and wake on a private system bus, with a helper
 * process playing logind and logging what it sees. The watcher's callbacks forward to the model's
 * session, so the test can follow the effect down to the synth stopping and starting again. The
 * log gives the order of events as seen from the bus side, which is compared with what the
 * callbacks observed. A second test gives the watcher a connection that cannot be made.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QThread>
#include <chrono>
#include <fstream>
#include <sstream>

#include "FakeLogind.h"
#include "support/PrivateBus.h"
#include "app/SleepWatcher.h"
#include "model/ModelRig.h"
#include "model/ModelTestSupport.h"
#include "support/ChildProcess.h"

namespace corvatune::testing {
namespace {

// A file that does not exist yet gives an empty list, not an error.
std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Serves the event loop (D-Bus included) until `done` or the timeout.
bool serveUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!done()) {
        // The condition is tested before the clock, so one that already holds succeeds without
        // serving any events.
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

TEST(SleepWatcher, SleepsAndWakesThroughLogindWithTheInhibitorReleasedAndTakenAgain) {
    PrivateBus bus{PrivateBus::Type::system};
    ASSERT_TRUE(bus.isRunning()) << bus.error();
    ModelRig rig;
    AppModel& model = rig.build();
    // Playback has to be running beforehand, otherwise neither the stop for the sleep nor the
    // restart after it could be observed.
    model.session().togglePlayback();
    rig.run(0.5);
    ASSERT_TRUE(rig.synth->running);

    const std::string log = (rig.configHome() + "/logind.log").toStdString();
    ChildProcess logind(ChildProcess::Spec{
        .arguments = {selfExecutable(), kFakeLogindFlag, bus.address(), log}, .environment = {}});
    ASSERT_TRUE(logind.isStarted());
    QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "watcher");
    // The helper needs a moment to own its name; the watcher subscribes by name.
    ASSERT_TRUE(serveUntil([&] { return connection.interface()->isServiceRegistered("org.freedesktop.login1"); }, 10));

    std::vector<std::string> seenAtSleep;
    int wakes = 0;
    SleepWatcher watcher(
        [&] {
            // Copied at the moment of the callback: "released" must not be in the log yet, which
            // shows that the inhibitor is still held while the model reacts.
            seenAtSleep = lines(log);
            model.session().systemWillSleep();
            rig.timeline.runDue();  // the conductor's queue runs the sleep path now
        },
        [&] {
            ++wakes;
            model.session().systemDidWake();
        },
        connection);
    ASSERT_TRUE(watcher.isWatching());
    // The helper exits by itself when its scenario is over, so its end marks a complete log.
    ASSERT_TRUE(serveUntil([&] { return !logind.isRunning(); }, 20))
        << "the night did not end: " << ::testing::PrintToString(lines(log));

    EXPECT_EQ(seenAtSleep, (std::vector<std::string>{"inhibit sleep Corvatune Fade the music out before sleep delay",
                                                     "sleep"}))
        << "the sleep path runs while the inhibitor is still held";
    EXPECT_EQ(lines(log), (std::vector<std::string>{"inhibit sleep Corvatune Fade the music out before sleep delay",
                                                    "sleep", "released", "wake",
                                                    "inhibit sleep Corvatune Fade the music out before sleep delay"}));
    EXPECT_EQ(wakes, 1);
    EXPECT_FALSE(rig.synth->running) << "the engine stopped for the sleep";
    rig.run(0.6);  // the recovery after a wake comes half a second later
    EXPECT_TRUE(rig.synth->running);
    // One start for the playback at the beginning, one for the recovery after the wake.
    EXPECT_EQ(rig.synth->engineStarts, 2);
    EXPECT_TRUE(model.session().isPlaying());
}

TEST(SleepWatcher, WithoutABusNothingHappens) {
    int calls = 0;
    SleepWatcher watcher([&] { ++calls; }, [&] { ++calls; },
                         QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/corvatune-bus"), "absent"));
    // Gives a callback that was wrongly queued the chance to run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_FALSE(watcher.holdsInhibitor());
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace corvatune::testing
