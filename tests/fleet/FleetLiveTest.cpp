/*
 * Runs the built program as a child process and judges it from outside, by exit status, output,
 * error text and recorded sound. In the fixture, fake /proc trees feed node exporters, a
 * Prometheus server scrapes those, and the program queries that server, so a load travels the
 * whole chain before a test reads it. A background thread keeps rewriting the trees, which
 * therefore have to outlive it. The fault test needs none of this and points the program at small
 * HTTP servers that misbehave in one way each.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>
#include <thread>

#include "fleet/FakeHttpServer.h"
#include "fleet/PrometheusServer.h"
#include "sensing/PrometheusClient.h"
#include "support/ChildProcess.h"
#include "support/PulseAudioServer.h"

namespace corvatune::testing {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so it is flushed and closed at the end of its statement, before the
// rename. The rename then replaces the old file in one step, and an exporter reading at that
// moment gets the old or the new text, not half of one.
void writeAtomically(const std::string& path, const std::string& text) {
    std::ofstream(path + ".new") << text;
    fs::rename(path + ".new", path);
}

// A machine seen through its own /proc tree: every advance adds `busy` busy and `idle` idle ticks
// to each CPU, so its busy fraction is exactly busy / (busy + idle) whenever it is scraped.
class FakeMachine {
public:
    FakeMachine(const std::string& dir, int cpus, int busy, int idle) : dir_(dir), cpus_(cpus), busy_(busy), idle_(idle) {
        fs::create_directories(dir_ + "/proc/pressure");
        fs::create_directories(dir_ + "/sys");
        writeAtomically(dir_ + "/proc/meminfo", "MemTotal:       16000000 kB\nMemAvailable:    8000000 kB\n");
        writeAtomically(dir_ + "/proc/vmstat", "pgmajfault 10\n");
        // Creates the first /proc/stat, so the exporter has counters to read before the advancing
        // thread runs.
        advance();
    }
    // The counters are recomputed from the tick count, and the base of 1000 drops out of a rate.
    // With busy 7 and idle 3, ten advances add 70 and 30 to each CPU, which is 70 / 100 = 0.70
    // however late a scrape comes.
    void advance() {
        ticks_ += 1;
        const long long busy = 1000 + ticks_ * busy_;
        const long long idle = 1000 + ticks_ * idle_;
        // Busy time goes into the first column (user) and idle time into the fourth (idle). The
        // total line must stay the sum of the CPU lines below it, hence the factor.
        std::string text = "cpu  " + std::to_string(busy * cpus_) + " 0 0 " + std::to_string(idle * cpus_) + " 0 0 0 0 0 0\n";
        for (int cpu = 0; cpu < cpus_; ++cpu) {
            text += "cpu" + std::to_string(cpu) + " " + std::to_string(busy) + " 0 0 " + std::to_string(idle) + " 0 0 0 0 0 0\n";
        }
        writeAtomically(dir_ + "/proc/stat", text + "intr 0\nctxt 0\nbtime 1700000000\nprocesses 1\nprocs_running 1\nprocs_blocked 0\n");
    }
    // The default collectors are switched off so that the three named ones, which have their files
    // in the fake tree, are what runs.
    ChildProcess exporter(int port) const {
        return ChildProcess({.arguments = {"prometheus-node-exporter", "--path.procfs=" + dir_ + "/proc",
                                           "--path.sysfs=" + dir_ + "/sys", "--collector.disable-defaults",
                                           "--collector.cpu", "--collector.meminfo", "--collector.vmstat",
                                           "--web.listen-address=127.0.0.1:" + std::to_string(port)},
                             .environment = {}, .standardInput = "/dev/null", .standardOutput = "/dev/null",
                             .standardError = dir_ + "/exporter.log"});
    }

private:
    std::string dir_;
    int cpus_, busy_, idle_;
    long long ticks_ = 0;
};

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// In sanitized builds the audio library's plugins keep allocations past their unloading.
const std::string kLeakSuppressions = leakSuppressionsFor(CORVATUNE_LSAN_SUPPRESSIONS);

Outcome runCorvatune(const std::string& dir, std::vector<std::string> arguments, double timeout,
                     std::vector<std::string> environment = {}) {
    arguments.insert(arguments.begin(), CORVATUNE_PROGRAM);
    environment.push_back("XDG_CONFIG_HOME=" + dir + "/config");
    environment.push_back(kLeakSuppressions);
    ChildProcess child({.arguments = arguments, .environment = environment, .standardInput = "/dev/null",
                        .standardOutput = dir + "/out.txt", .standardError = dir + "/err.txt"});
    // The program is expected to end by itself, so 0 is passed where a signal would go; the
    // timeout bounds the wait.
    const int status = child.stop(0, timeout);
    // A child killed by a signal gets 128 plus its number, so an abort (6) reads as 134 and cannot
    // pass for exit status 0.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readText(dir + "/out.txt"),
            readText(dir + "/err.txt")};
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Two machines (4 CPUs at 25 %, 2 CPUs at 70 %) behind their own node exporters, scraped every
// second by a private Prometheus server; their counters advance ten times a second.
class FleetLive : public ::testing::Test {
protected:
    // The order matters: the machine list is complete before the thread starts, because the thread
    // walks it without a lock and a later insertion could move its elements.
    void SetUp() override {
        dir_ = (fs::temp_directory_path() / ("fleet-live-" + std::to_string(getpid()))).string();
        fs::create_directories(dir_ + "/config");
        // One busy tick to three idle ones is 0.25; below, seven to three is 0.70.
        machines_.emplace_back(dir_ + "/a", 4, 1, 3);
        machines_.emplace_back(dir_ + "/b", 2, 7, 3);
        for (const auto& machine : machines_) {
            const int port = freeLoopbackPort();
            targets_.push_back("127.0.0.1:" + std::to_string(port));
            exporters_.push_back(machine.exporter(port));
        }
        advancing_ = std::thread([this] {
            while (!stop_) {
                for (auto& machine : machines_) machine.advance();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        server_ = std::make_unique<PrometheusServer>(dir_ + "/server", targets_, 1);
        ASSERT_TRUE(server_->start()) << readText(dir_ + "/server/prometheus.log");
        ASSERT_TRUE(waitForRates()) << "the server never had two scrapes of both machines";
    }

    // Waits until the server can give both machines' CPU rates.
    bool waitForRates() const {
        PrometheusClient client(server_->url());
        for (int attempt = 0; attempt < 100; ++attempt) {
            // The fake counters move in two modes, user and idle, so 6 CPUs give 6 * 2 = 12 series
            // above zero. A rate needs two scrapes, and until one exists count() returns an empty
            // result, which the size check turns into another attempt.
            const auto reply = client.get("/api/v1/query", {{"query", "count(irate(node_cpu_seconds_total[1m]) > 0)"}});
            const auto json = nlohmann::json::parse(reply.body, nullptr, false);
            if (!json.is_discarded() && json["data"]["result"].size() == 1 &&
                json["data"]["result"][0]["value"][1] == "12") {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    // The thread is joined before the directory goes, since it still writes there. The joinable
    // check covers a setup that ended before the thread was started.
    void TearDown() override {
        server_.reset();
        stop_ = true;
        if (advancing_.joinable()) advancing_.join();
        exporters_.clear();
        fs::remove_all(dir_);
    }

    // The loads of the last line of --metrics --json over `polls` polls a second apart.
    std::vector<double> lastLoads(int polls) {
        const Outcome outcome = runCorvatune(dir_, {"--metrics", "--prometheus", server_->url(), "--json", "--count",
                                                    std::to_string(polls), "--prometheus-interval", "1"}, 30);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        // The search starts at the second to last character to step over the closing newline: in
        // "a\nb\n" it finds index 1 and yields "b\n". With a single line rfind gives npos, and
        // npos + 1 wraps to 0, so the whole text is taken.
        const std::string last = outcome.out.substr(outcome.out.rfind('\n', outcome.out.size() - 2) + 1);
        const auto json = nlohmann::json::parse(last, nullptr, false);
        // An empty vector makes the caller's size check fail instead of throwing here.
        if (json.is_discarded() || !json.contains("cores")) return {};
        return json["cores"].get<std::vector<double>>();
    }

    std::string dir_;
    std::vector<FakeMachine> machines_;
    std::vector<std::string> targets_;
    std::vector<ChildProcess> exporters_;
    std::unique_ptr<PrometheusServer> server_;
    // Set by the test's thread and read by the advancing one, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread advancing_;
};

TEST_F(FleetLive, MetricsReportsEachMachinesLoad) {
    const std::vector<double> loads = lastLoads(6);
    ASSERT_EQ(loads.size(), 2u);
    // Instances sort by name; the ports decide which machine comes first.
    const bool aFirst = targets_[0] < targets_[1];
    EXPECT_NEAR(loads[aFirst ? 0 : 1], 0.25, 0.02);
    EXPECT_NEAR(loads[aFirst ? 1 : 0], 0.70, 0.02);
}

// The 0.0 start value makes the sum a double. No samples count as silence, which avoids dividing
// zero by zero.
double rms(const std::vector<float>& samples) {
    if (samples.empty()) return 0;
    return std::sqrt(std::inner_product(samples.begin(), samples.end(), samples.begin(), 0.0) / double(samples.size()));
}

TEST_F(FleetLive, HeadlessPlaysTheFleetIntoTheSoundServerAndSurvivesARestart) {
    PulseAudioServer sound;
    std::string why;
    if (!sound.start(&why)) GTEST_SKIP() << "no private PulseAudio server: " << why;
    sound.startKeepAlive();
    // Recording has to be running before the program starts, or its first sound would be missed.
    auto sink = sound.record("sink.wav");
    ASSERT_TRUE(sink->waitUntilRecording());
    ChildProcess child({.arguments = {CORVATUNE_PROGRAM, "--headless", "--prometheus", server_->url(),
                                      "--prometheus-interval", "1", "--duration", "24"},
                        .environment = {"PULSE_SERVER=" + sound.address(), "XDG_CONFIG_HOME=" + dir_ + "/config",
                                        "CORVATUNE_DIAGNOSTICS=1", kLeakSuppressions},
                        .standardInput = "/dev/null", .standardOutput = dir_ + "/out.txt",
                        .standardError = dir_ + "/err.txt"});
    // Four seconds at one poll a second let the program reach the server first, so the stop that
    // follows is a loss of contact and not a failed start.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    server_->stop();
    // The outage spans several polls, which is what gives the single-message checks below their
    // meaning. The 24 s run must outlast it and the restart.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(server_->start());
    const int status = child.stop(0, 40);
    const auto heard = sink->stop();
    const std::string err = readText(dir_ + "/err.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << err;
    EXPECT_GT(rms(heard.left), 0.01) << "the fleet's music reached the sound server";
    EXPECT_EQ(occurrences(err, "cannot reach the Prometheus server at " + server_->url()), 1u) << err;
    EXPECT_EQ(occurrences(err, "answers again"), 1u) << err;
    // The two counts agree only if each report says exactly 0; the trailing space marks the end of
    // the number.
    EXPECT_EQ(occurrences(err, "late-steps=0 "), occurrences(err, "late-steps=")) << err;
}

TEST(FleetFaults, EachFaultIsSaidOnceAndPollingGoesOn) {
    const std::string dir = (fs::temp_directory_path() / ("fleet-faults-" + std::to_string(getpid()))).string();
    fs::create_directories(dir + "/config");
    FakeHttpServer serverError(500, "{}");
    FakeHttpServer notJson(200, "<html>not json</html>");
    // 17 << 20 is 17 MiB, one more than the limit named in the expected message.
    FakeHttpServer oversized(200, std::string(17u << 20, ' '));
    // Answers after 3 s, beyond the 2 s the message names.
    FakeHttpServer silent(200, "{}", 3.0);
    // The port was released again and nothing was started on it, so connecting is refused.
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(freeLoopbackPort());
    struct Case {
        std::string url;
        std::string said;
    };
    const std::vector<Case> cases = {
        {nowhere, "cannot reach the Prometheus server at " + nowhere + ": Couldn't connect to server"},
        {serverError.url(), "HTTP error 500 from the Prometheus server at " + serverError.url()},
        {notJson.url(), "the Prometheus server at " + notJson.url() + ": its answer is not JSON"},
        {oversized.url(), "the answer from the Prometheus server at " + oversized.url() + " is larger than 16 MiB"},
        {silent.url(), "no answer from the Prometheus server at " + silent.url() + " within 2 s"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = runCorvatune(dir, {"--metrics", "--prometheus", c.url, "--count", "3",
                                                   "--prometheus-interval", "0.5"}, 30);
        EXPECT_EQ(outcome.status, 0) << c.url << outcome.err;
        // Three polls fail in each run, and comparing the whole error text proves that one line
        // was written, not three.
        EXPECT_EQ(outcome.err, "corvatune: " + c.said + "\n");
        EXPECT_EQ(outcome.out, "") << c.url;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace corvatune::testing
