#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sensing/CoreTopology.h"
#include "sensing/FleetQuery.h"
#include "sensing/MetricsSource.h"
#include "sensing/SystemMetrics.h"

namespace corvatune {

/// Asks a Prometheus server for the fleet's figures on its own thread, every `interval` seconds,
/// and keeps the latest. Readers copy what is there and never wait on the network. A failed poll
/// (no answer, an HTTP or query error, an empty or malformed answer, a timeout) keeps the last
/// figures and sets `status().error`; polling then retries with a doubling delay up to 30 s and
/// clears the error by itself once the server answers again.
///
/// Thread-safety: every public call may come from any thread; the poll runs on the poller's own.
class PrometheusPoller {
public:
    static constexpr double kLongestRetry = 30;

    struct Options {
        std::string url;
        std::string bearerToken;
        fleet::QueryOptions query;
        double intervalSeconds = 2;
    };

    struct Status {
        std::uint64_t polls = 0;          ///< polls finished, good or failed
        std::uint64_t goodPolls = 0;
        std::string error;                ///< empty after a good poll; names the server
        std::size_t machines = 0;         ///< machines seen so far
        std::vector<std::string> voiceNames;
        CoreTopology topology;
    };

    /// Starts polling at once.
    explicit PrometheusPoller(Options options);
    ~PrometheusPoller();
    PrometheusPoller(const PrometheusPoller&) = delete;
    PrometheusPoller& operator=(const PrometheusPoller&) = delete;

    /// The latest figures (the default record before the first good poll).
    void latest(SystemMetrics& metrics) const;
    Status status() const;
    /// Waits until more than `seenPolls` polls have finished or `timeoutSeconds` passed; returns
    /// the number finished.
    std::uint64_t waitForPoll(std::uint64_t seenPolls, double timeoutSeconds) const;
    const std::string& server() const { return options_.url; }

private:
    void run();
    void pollOnce(class PrometheusClient& client, class FleetMapper& mapper);
    void fail(std::string error);

    Options options_;
    bool groupedOnServer_ = false;  // the polling thread's alone
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    SystemMetrics latest_;
    Status status_;
    std::thread thread_;
};

/// The seam the conductor reads: the poller's latest figures. Cheap; never blocks on the network.
/// Thread-safety: one caller thread at a time (the conductor's queue).
class PrometheusSource final : public MetricsSource {
public:
    explicit PrometheusSource(std::shared_ptr<const PrometheusPoller> poller) : poller_(std::move(poller)) {}
    void sampleCPU(SystemMetrics& metrics) override;
    void sampleMemory(SystemMetrics& metrics) override;

private:
    std::shared_ptr<const PrometheusPoller> poller_;
    SystemMetrics scratch_;
};

}  // namespace corvatune
