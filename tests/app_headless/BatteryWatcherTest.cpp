// Whether the computer runs on battery, followed through a fake UPower on a private system bus:
// read at the start, followed through both ways UPower announces a change, and through UPower
// leaving and coming back; without UPower or without a bus nothing is reported.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "app/BatteryWatcher.h"
#include "support/FakeUPower.h"
#include "support/PrivateBus.h"

namespace corvatune::testing {
namespace {

// Serves the event loop (D-Bus included) until `done` or the timeout.
bool serveUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Serves the event loop for `seconds`, whatever happens.
void serveFor(double seconds) { serveUntil([] { return false; }, seconds); }

class BatteryWatcherOnABus : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus_.isRunning()) << bus_.error(); }

    // Named after the bus as well: a name that another test's connection already took would
    // hand back that connection, to a bus that is gone.
    QDBusConnection connection(const char* name) {
        const QString address = QString::fromStdString(bus_.address());
        return QDBusConnection::connectToBus(address, QString::fromLatin1(name) + address);
    }

    std::unique_ptr<FakeUPower> startUPower(bool onBattery) {
        auto upower = std::make_unique<FakeUPower>(connection("upower"), onBattery);
        EXPECT_TRUE(upower->serve());
        return upower;
    }

    // What the watcher told, in order.
    std::function<void(bool)> recorder() {
        return [this](bool onBattery) { told_.push_back(onBattery); };
    }
    bool toldAtLeast(std::size_t count, double timeout = 5) {
        return serveUntil([&] { return told_.size() >= count; }, timeout);
    }

    PrivateBus bus_{PrivateBus::Type::system};
    std::vector<bool> told_;
};

TEST_F(BatteryWatcherOnABus, FollowsUPowerFromTheStartThroughItsChangesAndItsRestart) {
    auto upower = startUPower(true);
    BatteryWatcher watcher(recorder(), connection("watcher"));
    ASSERT_TRUE(watcher.isWatching());
    ASSERT_TRUE(toldAtLeast(1)) << "the value at the start was never read";
    EXPECT_TRUE(watcher.onBattery());

    upower->setOnBattery(false);
    ASSERT_TRUE(toldAtLeast(2)) << "a changed value was missed";
    upower->setOnBattery(true, FakeUPower::Announce::invalidation);
    ASSERT_TRUE(toldAtLeast(3)) << "an invalidated value was not read again";

    upower.reset();  // UPower stops: mains power, as without it
    ASSERT_TRUE(toldAtLeast(4)) << "UPower leaving went unnoticed";
    upower = startUPower(true);
    ASSERT_TRUE(toldAtLeast(5)) << "UPower coming back went unnoticed";
    upower->setOnBattery(false);
    ASSERT_TRUE(toldAtLeast(6));
    serveFor(0.2);
    EXPECT_EQ(told_, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(BatteryWatcherOnABus, AStartOnMainsPowerTellsNothingUntilTheBattery) {
    auto upower = startUPower(false);
    BatteryWatcher watcher(recorder(), connection("watcher"));
    serveFor(0.3);
    EXPECT_TRUE(told_.empty());
    upower->setOnBattery(true);
    ASSERT_TRUE(toldAtLeast(1));
    EXPECT_EQ(told_, std::vector<bool>{true});
}

TEST_F(BatteryWatcherOnABus, UPowerStartedLaterIsFollowed) {
    BatteryWatcher watcher(recorder(), connection("watcher"));
    serveFor(0.3);
    EXPECT_TRUE(told_.empty()) << "no UPower yet: nothing to tell";
    auto upower = startUPower(true);
    ASSERT_TRUE(toldAtLeast(1));
    EXPECT_TRUE(watcher.onBattery());
}

TEST(BatteryWatcher, WithoutABusNothingHappens) {
    int calls = 0;
    BatteryWatcher watcher([&](bool) { ++calls; },
                           QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/corvatune-bus"), "absent"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_FALSE(watcher.onBattery());
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace corvatune::testing
