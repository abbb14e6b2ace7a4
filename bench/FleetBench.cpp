// The fleet source at scale: a Prometheus server backfilled with 1,000 machines in 40 racks.
// One poll (query, parse, map into 40 voices by rack) must stay at most 100 ms at the median, so
// that a 2 s poll interval leaves the server and this program idle most of the time. Also the
// history of the backfilled ten minutes at 1,024 steps.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

#include "Percentiles.h"
#include "fleet/PrometheusServer.h"
#include "replay/PrometheusHistory.h"
#include "sensing/FleetMapper.h"
#include "sensing/FleetQuery.h"
#include "sensing/PrometheusClient.h"
#include "support/ChildProcess.h"

using namespace corvatune;

namespace {

constexpr int kMachines = 1000;
constexpr int kRacks = 40;
constexpr int kCpus = 2;
constexpr int kScrape = 15;
constexpr int kSpan = 300;  // seconds of samples on each side of the start: polls at "now" find them

// Counters that grow at a rate of their own per machine; gauges that stay.
void writeFleet(const std::string& path, long long now) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    const auto labels = [](int m) {
        static char text[96];
        std::snprintf(text, sizeof text, "job=\"node\",instance=\"m%04d:9100\",rack=\"r%02d\"", m, m % kRacks);
        return std::string(text);
    };
    const auto series = [&](const char* name, const std::string& extra, double start, double rate) {
        for (long long t = now - kSpan; t <= now + kSpan; t += kScrape) {
            std::fprintf(out, "%s{%s} %.6f %lld\n", name, extra.c_str(), start + rate * double(t - (now - kSpan)), t);
        }
    };
    std::fprintf(out, "# TYPE node_cpu_seconds counter\n");
    const char* modes[] = {"user", "system", "idle", "iowait"};
    for (int m = 0; m < kMachines; ++m) {
        const double busy = (m % 10) / 10.0;
        const double rates[] = {0.7 * busy, 0.3 * busy, 0.9 * (1 - busy), 0.1 * (1 - busy)};
        for (int cpu = 0; cpu < kCpus; ++cpu) {
            for (int mode = 0; mode < 4; ++mode) {
                series("node_cpu_seconds_total", labels(m) + ",cpu=\"" + std::to_string(cpu) + "\",mode=\"" + modes[mode] + "\"",
                       1000, rates[mode]);
            }
        }
    }
    for (const char* gauge : {"MemTotal", "MemAvailable", "Mlocked", "KernelStack", "PageTables", "SUnreclaim", "Zswap",
                              "SwapTotal", "SwapFree"}) {
        const std::string name = std::string("node_memory_") + gauge + "_bytes";
        std::fprintf(out, "# TYPE %s gauge\n", name.c_str());
        for (int m = 0; m < kMachines; ++m) series(name.c_str(), labels(m), 1e9 + m * 1e6, 0);
    }
    for (const char* counter : {"node_vmstat_pgmajfault", "node_pressure_memory_waiting_seconds_total",
                                "node_pressure_memory_stalled_seconds_total"}) {
        std::string family = counter;
        if (family.ends_with("_total")) family.resize(family.size() - 6);
        std::fprintf(out, "# TYPE %s counter\n", family.c_str());
        for (int m = 0; m < kMachines; ++m) series(counter, labels(m), 1000, 0.01 * (m % 7));
    }
    std::fprintf(out, "# EOF\n");
    std::fclose(out);
}

// The backfilled server, made once for every benchmark of the run.
struct Fleet {
    std::string dir;
    std::unique_ptr<testing::PrometheusServer> server;
    long long now = 0;

    Fleet() {
        dir = (std::filesystem::temp_directory_path() / ("fleet-bench-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir + "/server/data");
        now = static_cast<long long>(std::time(nullptr));
        writeFleet(dir + "/fleet.om", now);
        testing::ChildProcess promtool({.arguments = {"promtool", "tsdb", "create-blocks-from", "openmetrics",
                                                      dir + "/fleet.om", dir + "/server/data"},
                                        .environment = {}, .standardInput = "/dev/null",
                                        .standardOutput = "/dev/null", .standardError = dir + "/promtool.log"});
        promtool.stop(0, 600);
        server = std::make_unique<testing::PrometheusServer>(dir + "/server");
        if (!server->start(60)) std::fprintf(stderr, "bench_fleet: the Prometheus server did not start\n");
    }
    ~Fleet() {
        server.reset();
        std::filesystem::remove_all(dir);
    }
};

Fleet& fleet() {
    static Fleet instance;
    return instance;
}

void BM_FleetPoll(benchmark::State& state) {
    Fleet& f = fleet();
    PrometheusClient client(f.server->url());
    const fleet::QueryOptions options{R"({job="node"})", "rack", 60, true};
    const std::string query = fleet::buildQuery(options);
    FleetMapper mapper;
    std::vector<double> millis;
    std::size_t voices = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto reply = client.get("/api/v1/query", {{"query", query}});
        std::string error;
        const auto instants = fleet::parseAnswer(reply.body, options.groupLabel, error);
        if (!instants || instants->empty()) {
            state.SkipWithError(("no figures: " + reply.error + error).c_str());
            break;
        }
        const SystemMetrics metrics = mapper.map(instants->front());
        millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        voices = metrics.cores.size();
        benchmark::DoNotOptimize(metrics);
    }
    state.counters["machines"] = static_cast<double>(mapper.machineCount());
    state.counters["voices"] = static_cast<double>(voices);
    reportDistribution(state, millis, "ms");
}
BENCHMARK(BM_FleetPoll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

void BM_FleetHistory(benchmark::State& state) {
    Fleet& f = fleet();
    HistoryRequest request;
    request.url = f.server->url();
    request.groupLabel = "rack";
    request.from = static_cast<double>(f.now - kSpan + 60);
    request.to = static_cast<double>(f.now + kSpan);
    request.steps = 1024;
    const std::string out = f.dir + "/history.jsonl";
    for (auto _ : state) {
        const std::string error = writeHistoryTrace(request, out);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_FleetHistory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
