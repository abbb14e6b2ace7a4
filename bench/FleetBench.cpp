// The fleet source at scale: a Prometheus server backfilled with 1,000 machines in 40 racks.
// One poll (query, parse, map into 40 voices by rack) must stay at most 100 ms at the median, so
// that a 2 s poll interval leaves the server and this program idle most of the time. Also the
// history of the backfilled ten minutes at 1,024 steps, and on request that of a whole day.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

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
constexpr long long kDay = 24 * 3600;

// Counters that grow at a rate of their own per machine from `origin` on; gauges that stay. The
// samples from `from` to `to`: pieces of one fleet's history written one after the other join up.
void writeFleet(const std::string& path, long long origin, long long from, long long to) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    const auto labels = [](int m) {
        static char text[96];
        std::snprintf(text, sizeof text, "job=\"node\",instance=\"m%04d:9100\",rack=\"r%02d\"", m, m % kRacks);
        return std::string(text);
    };
    const auto series = [&](const char* name, const std::string& extra, double start, double rate) {
        for (long long t = from; t <= to; t += kScrape) {
            std::fprintf(out, "%s{%s} %.6f %lld\n", name, extra.c_str(), start + rate * double(t - origin), t);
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

// Backfills `from` … `to` of the fleet into `data`, one block of two hours at a time: promtool
// reads a whole file into memory, and a day of 1,000 machines is some 10 GB of text. Pieces on
// the server's own two-hour boundaries make blocks that do not overlap, as a server's own do.
void backfill(const std::string& dir, long long origin, long long from, long long to) {
    constexpr long long kBlock = 2 * 3600;
    for (long long start = from; start <= to; start = (start / kBlock + 1) * kBlock) {
        const std::string text = dir + "/fleet.om";
        writeFleet(text, origin, start, std::min(to, (start / kBlock + 1) * kBlock - kScrape));
        testing::ChildProcess promtool({.arguments = {"promtool", "tsdb", "create-blocks-from", "openmetrics", text,
                                                      dir + "/server/data"},
                                        .environment = {}, .standardInput = "/dev/null",
                                        .standardOutput = "/dev/null", .standardError = dir + "/promtool.log"});
        promtool.stop(0, 600);
        std::filesystem::remove(text);
    }
}

// The backfilled server, made once for every benchmark of the run: ten minutes around now for
// the polls, and with CORVATUNE_BENCH_FLEET_DAY=1 also the whole day before them for a history.
struct Fleet {
    std::string dir;
    std::unique_ptr<testing::PrometheusServer> server;
    long long now = 0;
    bool day = false;

    Fleet() {
        dir = (std::filesystem::temp_directory_path() / ("fleet-bench-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir + "/server/data");
        now = static_cast<long long>(std::time(nullptr)) / kScrape * kScrape;
        const char* wanted = std::getenv("CORVATUNE_BENCH_FLEET_DAY");
        day = wanted != nullptr && std::string(wanted) == "1";
        const long long origin = now - kSpan - (day ? kDay : 0);
        backfill(dir, origin, origin, now + kSpan);
        server = std::make_unique<testing::PrometheusServer>(dir + "/server");
        if (!server->start(120)) std::fprintf(stderr, "bench_fleet: the Prometheus server did not start\n");
        waitUntilSettled();
    }
    // A server started on backfilled blocks compacts them from its first compaction round, a
    // minute after the start, for a minute or more with a day: the figures are taken after that,
    // once it uses less than 5 % of a core, as a server in service would.
    void waitUntilSettled() const {
        if (day) std::this_thread::sleep_for(std::chrono::seconds(75));
        const auto cpuSeconds = [this] {
            std::ifstream stat("/proc/" + std::to_string(server->pid()) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            std::istringstream fields(text.substr(text.rfind(')') + 2));
            std::string field;
            double ticks = 0;
            for (int index = 3; fields >> field && index <= 15; ++index) {
                if (index >= 14) ticks += std::stod(field);  // utime and stime
            }
            return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
        };
        for (int attempt = 0; attempt < 300; ++attempt) {
            const double before = cpuSeconds();
            std::this_thread::sleep_for(std::chrono::seconds(2));
            if (cpuSeconds() - before < 0.1) return;
        }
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
    // As the poller asks once it knows the fleet is large: summed by rack on the server.
    const fleet::QueryOptions options{R"({job="node"})", "rack", 60, true, true};
    const std::vector<std::string> queries = fleet::buildQueries(options);
    FleetMapper mapper;
    std::vector<double> millis;
    std::size_t voices = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string now = fleet::apiTime(static_cast<long long>(std::time(nullptr)) * 1000);
        std::vector<std::string> bodies;
        std::string error;
        for (auto& reply : client.queryEach("/api/v1/query", queries, {{"time", now}})) {
            bodies.push_back(std::move(reply.body));
            if (!reply.error.empty()) error = reply.error;
        }
        const auto instants = error.empty() ? fleet::parseAnswers(bodies, options.groupLabel, error) : std::nullopt;
        if (!instants || instants->empty()) {
            state.SkipWithError(("no figures: " + error).c_str());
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

// The fleet's history from `from` to `to` (Unix seconds) at 1,024 steps, by rack, into `out`.
void measureHistory(benchmark::State& state, long long from, long long to, const std::string& out) {
    HistoryRequest request;
    request.url = fleet().server->url();
    request.groupLabel = "rack";
    request.from = static_cast<double>(from);
    request.to = static_cast<double>(to);
    request.steps = 1024;
    for (auto _ : state) {
        const std::string error = writeHistoryTrace(request, out);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
}

void BM_FleetHistory(benchmark::State& state) {
    Fleet& f = fleet();
    measureHistory(state, f.now - kSpan + 60, f.now + kSpan, f.dir + "/history.jsonl");
}
BENCHMARK(BM_FleetHistory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A night's incident, and more: the whole day before the polls' ten minutes at 1,024 steps, which
// must take under 10 s. Its fixture takes five minutes or more to backfill, so it runs on request.
void BM_FleetHistoryOfADay(benchmark::State& state) {
    Fleet& f = fleet();
    if (!f.day) {
        state.SkipWithError("set CORVATUNE_BENCH_FLEET_DAY=1 to backfill a day of 1,000 machines");
        return;
    }
    measureHistory(state, f.now - kSpan - kDay + 60, f.now - kSpan, f.dir + "/day.jsonl");
}
BENCHMARK(BM_FleetHistoryOfADay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
