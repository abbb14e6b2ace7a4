// The real window in a private desktop session, with a fake UPower on a private system bus: once
// the computer runs on battery the window draws at half its rate within a second, and at its full
// rate again once it is back on mains power. The rates come from the program's
// CORVATUNE_DIAGNOSTICS=1 lines, which say when they counted the frames: the test's own delays in
// reading them do not count.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <sstream>
#include <thread>

#include "DesktopSession.h"
#include "support/TimingIsMeaningful.h"

namespace corvatune::testing {
namespace {

/// CLOCK_MONOTONIC in milliseconds, the clock of the program's lines.
std::int64_t monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class OnBattery : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!session_.start(why)) GTEST_SKIP() << why;
        ASSERT_TRUE(systemBus_.isRunning()) << systemBus_.error();
        upower_ = ChildProcess(
            ChildProcess::Spec{.arguments = {CORVATUNE_FAKE_UPOWER, systemBus_.address()}, .environment = {}});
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

    /// The power source changes; returns when UPower has announced it.
    std::int64_t switchTo(bool onBattery) {
        const DesktopSession::Result set = upowerCall("Set", {onBattery ? "variant:boolean:true" : "variant:boolean:false"});
        EXPECT_EQ(set.status, 0) << set.err;
        return monotonicMs();
    }

    /// The first line of the window counted at `afterMs` or later.
    std::optional<Diagnostics> lineAfter(std::int64_t afterMs) {
        std::optional<Diagnostics> found;
        DesktopSession::waitUntil(
            [&] {
                for (const Diagnostics& d : session_.reports("program")) {
                    if (d.frames && d.framesAtMs && *d.framesAtMs >= afterMs) {
                        found = d;
                        return true;
                    }
                }
                return false;
            },
            5);
        return found;
    }

    /// Frames per second over `seconds` report intervals from the first line counted at
    /// `afterMs` or later.
    double rateAfter(std::int64_t afterMs, int seconds) {
        const std::optional<Diagnostics> from = lineAfter(afterMs);
        if (!from) return 0;
        const std::optional<Diagnostics> to = lineAfter(*from->framesAtMs + 1000 * seconds - 100);
        if (!to) return 0;
        rates_ << " " << *from->frames << "@" << *from->framesAtMs << ".." << *to->frames << "@" << *to->framesAtMs;
        return 1000.0 * static_cast<double>(*to->frames - *from->frames) /
               static_cast<double>(*to->framesAtMs - *from->framesAtMs);
    }

    DesktopSession session_;
    PrivateBus systemBus_{PrivateBus::Type::system};
    ChildProcess upower_;
    ChildProcess program_;
    std::ostringstream rates_;  ///< the lines each rate came from, for a failure's message
};

TEST_F(OnBattery, TheWindowDrawsAtHalfRateWithinASecondAndAtFullRateAgainOnMains) {
    // An instrumented build draws slower than the display: its rates would be the machine's.
    if (!kTimingIsMeaningful) GTEST_SKIP() << "frame rates are not the frame clock's in a sanitizer build";
    // The mini player: its frame costs little, so that its rate is the frame clock's and not
    // what a busy machine leaves over for drawing.
    program_ = session_.launch({}, "program",
                               {"DBUS_SYSTEM_BUS_ADDRESS=" + systemBus_.address(), "CORVATUNE_START_STATE=mini"});
    ASSERT_TRUE(program_.isStarted());
    ASSERT_TRUE(session_.waitForReport("program", [](const Diagnostics& d) { return d.frames.value_or(0) > 0; },
                                       startUpSeconds()))
        << readText(session_.path("program.err"));
    const double mains = rateAfter(monotonicMs() + 1000, 3);  // once the window has settled
    ASSERT_GT(mains, 0) << readText(session_.path("program.err"));

    // Each rate is taken over the second that begins with the first line after the switch,
    // which comes one report interval (a second) after it at most.
    const double battery = rateAfter(switchTo(true), 1);
    const double back = rateAfter(switchTo(false), 1);

    RecordProperty("frames_per_second_mains", std::to_string(mains));
    RecordProperty("frames_per_second_battery", std::to_string(battery));
    RecordProperty("frames_per_second_back", std::to_string(back));
    EXPECT_NEAR(battery / mains, 0.5, 0.05) << mains << " frames/s on mains, " << battery << " on battery;"
                                            << rates_.str();
    EXPECT_NEAR(back / mains, 1.0, 0.05) << mains << " frames/s on mains, " << back << " back on mains;"
                                         << rates_.str();
}

}  // namespace
}  // namespace corvatune::testing
