// The real window in a private desktop session, with a fake UPower on a private system bus: once
// the computer runs on battery the window draws at half its rate within a second, and at its full
// rate again once it is back on mains power. The frames are counted from the program's
// CORVATUNE_DIAGNOSTICS=1 lines, each timed as it arrives.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include "DesktopSession.h"

namespace corvatune::testing {
namespace {

using Clock = std::chrono::steady_clock;

double secondsNow() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

/// A diagnostics line: when the test saw it, and the frames drawn so far.
struct Report {
    double seen = 0;
    std::int64_t frames = 0;
};

class OnBattery : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!session_.start(why)) GTEST_SKIP() << why;
        ASSERT_TRUE(systemBus_.isRunning()) << systemBus_.error();
        upower_ = ChildProcess(ChildProcess::Spec{.arguments = {CORVATUNE_FAKE_UPOWER, systemBus_.address()}});
        ASSERT_TRUE(DesktopSession::waitUntil([&] { return upowerCall("Get", {}).status == 0; }, 10))
            << "the fake UPower never answered";
    }

    void TearDown() override {
        if (program_.isRunning()) program_.stop(SIGKILL);
        upower_.stop(SIGTERM);
    }

    DesktopSession::Result upowerCall(const std::string& method, const std::vector<std::string>& more) {
        std::vector<std::string> command{"dbus-send", "--bus=" + systemBus_.address(), "--print-reply",
                                         "--dest=org.freedesktop.UPower", "/org/freedesktop/UPower",
                                         "org.freedesktop.DBus.Properties." + method, "string:org.freedesktop.UPower",
                                         "string:OnBattery"};
        command.insert(command.end(), more.begin(), more.end());
        return session_.run(command);
    }

    /// The power source changes now; returns once UPower has announced it.
    void switchTo(bool onBattery) {
        const DesktopSession::Result set = upowerCall("Set", {onBattery ? "variant:boolean:true" : "variant:boolean:false"});
        EXPECT_EQ(set.status, 0) << set.err;
    }

    /// The next diagnostics line of the window, timed within 5 ms of its arrival.
    std::optional<Report> nextReport() {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline && program_.isRunning()) {
            const std::vector<Diagnostics> lines = session_.reports("program");
            if (lines.size() > seen_) {
                seen_ = lines.size();
                return Report{secondsNow(), lines.back().frames.value_or(0)};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }

    /// Frames per second between the next line and the one after it.
    double nextSecondsRate() {
        const std::optional<Report> from = nextReport();
        const std::optional<Report> to = nextReport();
        if (!from || !to) return 0;
        return static_cast<double>(to->frames - from->frames) / (to->seen - from->seen);
    }

    DesktopSession session_;
    PrivateBus systemBus_{PrivateBus::Type::system};
    ChildProcess upower_;
    ChildProcess program_;
    std::size_t seen_ = 0;
};

TEST_F(OnBattery, TheWindowDrawsAtHalfRateWithinASecondAndAtFullRateAgainOnMains) {
    program_ = session_.launch({}, "program", {"DBUS_SYSTEM_BUS_ADDRESS=" + systemBus_.address()});
    ASSERT_TRUE(program_.isStarted());
    ASSERT_TRUE(session_.waitForReport("program", [](const Diagnostics& d) { return d.frames.value_or(0) > 0; },
                                       startUpSeconds()))
        << readText(session_.path("program.err"));
    seen_ = session_.reports("program").size();
    const double mains = nextSecondsRate();
    ASSERT_GT(mains, 0) << readText(session_.path("program.err"));

    // The first whole report interval after a change starts within a second of it.
    switchTo(true);
    const double battery = nextSecondsRate();
    switchTo(false);
    const double back = nextSecondsRate();
    RecordProperty("frames_per_second_mains", std::to_string(mains));
    RecordProperty("frames_per_second_battery", std::to_string(battery));
    RecordProperty("frames_per_second_back", std::to_string(back));
    EXPECT_NEAR(battery / mains, 0.5, 0.05) << mains << " frames/s on mains, " << battery << " on battery";
    EXPECT_NEAR(back / mains, 1.0, 0.05) << mains << " frames/s on mains, " << back << " back on mains";
}

}  // namespace
}  // namespace corvatune::testing
