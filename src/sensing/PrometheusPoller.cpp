#include "sensing/PrometheusPoller.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "sensing/FleetMapper.h"
#include "sensing/PrometheusClient.h"

namespace corvatune {

PrometheusPoller::PrometheusPoller(Options options) : options_(std::move(options)) {
    thread_ = std::thread([this] { run(); });
}

PrometheusPoller::~PrometheusPoller() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();  // a poll in flight ends within the client's timeout
}

void PrometheusPoller::run() {
    PrometheusClient client(options_.url, options_.bearerToken);
    FleetMapper mapper;
    int failures = 0;
    std::unique_lock guard(lock_);
    while (!stopping_) {
        guard.unlock();
        const auto started = std::chrono::steady_clock::now();
        pollOnce(client, mapper);
        guard.lock();
        // Each failure in a row doubles the wait, up to the longest retry; a good answer restores it.
        failures = status_.error.empty() ? 0 : failures + 1;
        const double delay = std::min(options_.intervalSeconds * std::pow(2.0, std::clamp(failures - 1, 0, 16)),
                                      std::max(kLongestRetry, options_.intervalSeconds));
        changed_.wait_until(guard, started + std::chrono::duration<double>(delay), [this] { return stopping_; });
    }
}

void PrometheusPoller::pollOnce(PrometheusClient& client, FleetMapper& mapper) {
    // The first poll reads every machine; once the fleet is known to be large and grouped, the
    // server sums it by group. A switch either way starts the voices afresh: a group and its
    // machines must not both play.
    fleet::QueryOptions query = options_.query;
    query.groupOnServer = fleet::groupsOnServer(query.groupLabel, mapper.machineCount());
    if (query.groupOnServer != groupedOnServer_) mapper = FleetMapper{};
    groupedOnServer_ = query.groupOnServer;
    // Every part is asked at one instant, so that the answers meet in one reading.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    std::vector<std::string> bodies;
    for (PrometheusClient::Reply& reply :
         client.queryEach("/api/v1/query", fleet::buildQueries(query), {{"time", fleet::apiTime(now.count())}})) {
        if (!reply.error.empty()) return fail(reply.error);
        bodies.push_back(std::move(reply.body));
    }
    std::string error;
    const auto instants = fleet::parseAnswers(bodies, options_.query.groupLabel, error);
    if (!instants) return fail("the Prometheus server at " + client.server() + ": " + error);
    if (instants->empty()) {
        return fail("the Prometheus server at " + client.server() + " has no node figures for " + options_.query.selector);
    }
    SystemMetrics metrics = mapper.map(instants->front());
    std::lock_guard guard(lock_);
    latest_ = std::move(metrics);
    status_.error.clear();
    status_.voiceNames = mapper.voiceNames();
    status_.machines = mapper.machineCount();
    status_.topology = mapper.topology();
    ++status_.polls;
    ++status_.goodPolls;
    changed_.notify_all();
}

void PrometheusPoller::fail(std::string error) {
    std::lock_guard guard(lock_);
    status_.error = std::move(error);
    ++status_.polls;
    changed_.notify_all();
}

void PrometheusPoller::latest(SystemMetrics& metrics) const {
    std::lock_guard guard(lock_);
    metrics = latest_;
}

PrometheusPoller::Status PrometheusPoller::status() const {
    std::lock_guard guard(lock_);
    return status_;
}

std::uint64_t PrometheusPoller::waitForPoll(std::uint64_t seenPolls, double timeoutSeconds) const {
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, std::chrono::duration<double>(timeoutSeconds),
                      [&] { return status_.polls > seenPolls || stopping_; });
    return status_.polls;
}

void PrometheusSource::sampleCPU(SystemMetrics& metrics) {
    poller_->latest(scratch_);
    copyCpuFigures(scratch_, metrics);
}

void PrometheusSource::sampleMemory(SystemMetrics& metrics) { copyMemoryFigures(scratch_, metrics); }

}  // namespace corvatune
