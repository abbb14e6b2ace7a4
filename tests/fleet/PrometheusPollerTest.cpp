/*
 * Runs the poller against a small HTTP server, once with a good answer and once with an error. The
 * poller fetches on its own thread, and the tests follow it through waitForPoll, which takes the
 * poll count last seen and returns the newer one. Figures are then read as copies, through a
 * PrometheusSource or with latest().
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "fleet/FakeHttpServer.h"
#include "sensing/PrometheusPoller.h"

namespace corvatune {
namespace {

// Two machines as the server's answer gives them: 4 CPUs half busy, 2 CPUs idle.
const std::string kAnswer = R"({"status":"success","data":{"resultType":"vector","result":[)"
                            R"({"metric":{"corvatune_field":"cpuModes","instance":"a","mode":"user"},"value":[1,"2"]},)"
                            R"({"metric":{"corvatune_field":"cpuModes","instance":"a","mode":"idle"},"value":[1,"2"]},)"
                            R"({"metric":{"corvatune_field":"cpus","instance":"a"},"value":[1,"4"]},)"
                            R"({"metric":{"corvatune_field":"cpuModes","instance":"b","mode":"idle"},"value":[1,"2"]},)"
                            R"({"metric":{"corvatune_field":"cpus","instance":"b"},"value":[1,"2"]}]}})";

PrometheusPoller::Options optionsFor(const std::string& url) {
    PrometheusPoller::Options options;
    options.url = url;
    // A short interval, so several polls fit into a test of under a second.
    options.intervalSeconds = 0.1;
    return options;
}

// The poller's thread publishes while this one reads: run under ThreadSanitizer too.
TEST(PrometheusPoller, PublishesTheFleetsFiguresAndTheSourceCopiesThem) {
    testing::FakeHttpServer server(200, kAnswer);
    const auto poller = std::make_shared<PrometheusPoller>(optionsFor(server.url()));
    PrometheusSource source(poller);
    std::uint64_t seen = 0;
    // Feeding each count into the next call waits for a further poll each time, at most 5 s.
    for (int polls = 0; polls < 3; ++polls) seen = poller->waitForPoll(seen, 5);
    SystemMetrics metrics;
    source.sampleCPU(metrics);
    source.sampleMemory(metrics);
    // Machine a is busy 2 of 4 and b 0 of 2, so the fleet is at 2 / 6, not at the mean of 0.25.
    EXPECT_EQ(metrics.cores, (std::vector<double>{0.5, 0}));
    EXPECT_DOUBLE_EQ(metrics.cpu, 2.0 / 6);
    const auto status = poller->status();
    EXPECT_EQ(status.error, "");
    EXPECT_EQ(status.machines, 2u);
    EXPECT_EQ(status.voiceNames, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(status.topology.kinds, (std::vector<CoreTopology::Kind>{CoreTopology::Kind::performance,
                                                                       CoreTopology::Kind::efficiency}));
}

TEST(PrometheusPoller, AFailingServerKeepsTheFiguresAndBacksOff) {
    testing::FakeHttpServer server(500, "{}");
    const PrometheusPoller poller(optionsFor(server.url()));
    const auto first = poller.waitForPoll(0, 5);
    EXPECT_EQ(poller.status().error, "HTTP error 500 from the Prometheus server at " + server.url());
    SystemMetrics metrics;
    poller.latest(metrics);
    // No poll has succeeded, so there is nothing but the defaults to keep.
    EXPECT_EQ(metrics, SystemMetrics{});
    // Waits of 0.1, 0.2, 0.4 s and on: in 0.6 s at most three more polls, not six.
    const auto later = poller.waitForPoll(first, 0.05);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // Counted from the first failure, polls fall at about 0.1, 0.3 and 0.7 s, so a bound of three
    // leaves room for scheduling delays.
    EXPECT_LE(poller.status().polls - later, 3u);
}

}  // namespace
}  // namespace corvatune
