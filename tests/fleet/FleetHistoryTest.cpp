/*
 * Checks traces made from a Prometheus server against figures worked out independently. Small
 * functions give each machine's rates and gauges per segment; writeOpenMetrics turns them into
 * samples, which promtool makes into blocks for a server that both tests share. expectedAt
 * computes the fleet's figures straight from the same functions, without the server, and the first
 * test compares them with each decoded record, then replays the trace. The second test runs
 * requests that must fail and checks the exit status, the message and that no trace is left.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/HistoryCommand.h"
#include "app/ReplayCommand.h"
#include "fleet/PrometheusServer.h"
#include "replay/TraceFormat.h"
#include "sensing/FleetMapper.h"
#include "sensing/SystemMonitor.h"
#include "support/ChildProcess.h"

namespace corvatune {
namespace {

namespace fs = std::filesystem;
using Kind = CoreTopology::Kind;

// Three machines whose counters grow linearly within 20-minute segments, scraped every 15 s for
// two hours. Segment boundaries fall on the instants the trace samples, 60 s apart, so every
// rate window lies inside one segment and the server's rate is that segment's slope.
constexpr long long kStart = 1'700'000'400;
// Divides kSegment evenly (1200 / 15 = 80), so a sample falls exactly on every segment boundary.
constexpr int kScrape = 15;
constexpr int kSegment = 1200;
constexpr int kSegments = 6;
constexpr double GiB = 1073741824.0;

struct MachineSpec {
    const char* instance;
    int cpus;
};
// The index into this table is the machine number used by every function below, and the order in
// which the trace is expected to list its cores.
constexpr MachineSpec kMachines[] = {{"alpha:9100", 8}, {"bravo:9100", 8}, {"charlie:9100", 4}};

// The clamp is for the very last sample: 7200 / 1200 gives 6, which is held to segment 5.
int segmentAt(double seconds) { return std::min(kSegments - 1, static_cast<int>(seconds / kSegment)); }

// Busy fraction of one CPU in a segment.
double busyOf(int machine, int segment, int cpu) { return ((machine * 7 + segment * 3 + cpu * 5) % 11) / 10.0; }
// CPU seconds per second of each mode: user, system, idle, iowait.
std::array<double, 4> modeRates(int machine, int segment, int cpu) {
    // The four rates add up to one CPU second per second whatever f is: f = 0.5 gives 0.3, 0.2,
    // 0.4 and 0.1. Iowait counts as not busy, so user plus system is f again.
    const double f = busyOf(machine, segment, cpu);
    return {0.6 * f, 0.4 * f, 0.8 * (1 - f), 0.2 * (1 - f)};
}
// Runs from 1000 to 4000 faults per second; machine 1 in segment 2 has (1 + 4) % 4 = 1, so 2000.
double faultRate(int machine, int segment) { return 1000.0 * (1 + (machine + 2 * segment) % 4); }
// Seconds per second some / all tasks stalled on memory: the small machine stalls in segments 2 and 3.
std::pair<double, double> stallRates(int machine, int segment) {
    if (machine == 2 && segment == 2) return {0.3, 0.08};
    if (machine == 2 && segment == 3) return {0.07, 0.01};
    return {0.01, 0.0};
}
double memTotal(int machine) { return kMachines[machine].cpus * 2 * GiB; }
// Between 20% and 60% of the machine's memory: machine 2 in segment 4 has 6 % 5 = 1, so 30% of 8
// GiB, or 2.4 GiB.
double memAvailable(int machine, int segment) { return memTotal(machine) * (0.2 + 0.1 * ((machine + segment) % 5)); }
constexpr double kWiredPart = 0.125 * GiB;  // each of Mlocked, KernelStack, PageTables, SUnreclaim
constexpr double kZswap = 0.25 * GiB;
constexpr double kSwapTotal = 4 * GiB;
// Each later segment has another half GiB in use, from none in segment 0 to 2.5 GiB in segment 5.
double swapFree(int segment) { return kSwapTotal - 0.5 * GiB * segment; }

// `extra` goes straight in before the closing brace, so it must begin with its own comma.
std::string labels(int machine, const std::string& extra = "") {
    return std::string("{job=\"node\",instance=\"") + kMachines[machine].instance + "\"" + extra + "}";
}

// Seventeen significant digits carry a double through text unchanged; fewer would add rounding
// that the 1e-9 tolerance might not absorb.
std::string num(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// One counter series: `rate(segment)` per second from 1000 at the start.
template <typename Rate>
void writeCounter(std::ostream& out, const std::string& name, const std::string& series, Rate rate) {
    double value = 1000;
    for (int t = 0; t <= kSegments * kSegment; t += kScrape) {
        // The step up to t uses the slope of the interval that ends there. The sample at 1200
        // still grows by segment 0's rate, since segmentAt(1185) is 0, and the one at 1215 is the
        // first to use segment 1's, so the slope changes exactly on the boundary.
        if (t > 0) value += rate(segmentAt(t - kScrape)) * kScrape;
        out << name << series << ' ' << num(value) << ' ' << kStart + t << '\n';
    }
}

// Unlike a counter, a gauge changes on the boundary sample itself: at 1200 it already has segment
// 1's value.
template <typename Value>
void writeGauge(std::ostream& out, const std::string& name, const std::string& series, Value gauge) {
    for (int t = 0; t <= kSegments * kSegment; t += kScrape) out << name << series << ' ' << num(gauge(segmentAt(t))) << ' ' << kStart + t << '\n';
}

void writeOpenMetrics(const std::string& path) {
    std::ofstream out(path);
    const char* modes[] = {"user", "system", "idle", "iowait"};
    // OpenMetrics names a counter's family without the _total that its samples carry.
    out << "# TYPE node_cpu_seconds counter\n";
    for (int m = 0; m < 3; ++m) {
        for (int cpu = 0; cpu < kMachines[m].cpus; ++cpu) {
            for (int mode = 0; mode < 4; ++mode) {
                writeCounter(out, "node_cpu_seconds_total",
                             labels(m, ",cpu=\"" + std::to_string(cpu) + "\",mode=\"" + modes[mode] + "\""),
                             [=](int s) { return modeRates(m, s, cpu)[static_cast<std::size_t>(mode)]; });
            }
        }
    }
    // Writes one gauge family with a series for each machine; `value` takes the machine and the
    // segment.
    const auto gauges = [&](const std::string& name, auto value) {
        out << "# TYPE " << name << " gauge\n";
        for (int m = 0; m < 3; ++m) writeGauge(out, name, labels(m), [=](int s) { return value(m, s); });
    };
    gauges("node_memory_MemTotal_bytes", [](int m, int) { return memTotal(m); });
    gauges("node_memory_MemAvailable_bytes", memAvailable);
    for (const char* part : {"Mlocked", "KernelStack", "PageTables", "SUnreclaim"}) {
        gauges(std::string("node_memory_") + part + "_bytes", [](int, int) { return kWiredPart; });
    }
    gauges("node_memory_Zswap_bytes", [](int, int) { return kZswap; });
    gauges("node_memory_SwapTotal_bytes", [](int, int) { return kSwapTotal; });
    gauges("node_memory_SwapFree_bytes", [](int, int s) { return swapFree(s); });
    out << "# TYPE node_vmstat_pgmajfault counter\n";  // family and sample share the name
    for (int m = 0; m < 3; ++m) writeCounter(out, "node_vmstat_pgmajfault", labels(m), [=](int s) { return faultRate(m, s); });
    out << "# TYPE node_pressure_memory_waiting_seconds counter\n";
    for (int m = 0; m < 3; ++m) writeCounter(out, "node_pressure_memory_waiting_seconds_total", labels(m), [=](int s) { return stallRates(m, s).first; });
    out << "# TYPE node_pressure_memory_stalled_seconds counter\n";
    for (int m = 0; m < 3; ++m) writeCounter(out, "node_pressure_memory_stalled_seconds_total", labels(m), [=](int s) { return stallRates(m, s).second; });
    // OpenMetrics text must end with this marker, or the reader takes the file as cut short.
    out << "# EOF\n";
}

// The figures at `t` seconds after the start, by the fleet rules from the counters above.
SystemMetrics expectedAt(int t, double& activity) {
    const int rates = segmentAt(t - 30);  // the segment the whole rate window lies in
    // On a boundary the two indexes differ: at t = 1200 the rates come from segment 0 (1170 s) and
    // the gauges from segment 1.
    const int gauges = segmentAt(t);
    SystemMetrics m;
    double busySum = 0, cpuSum = 0, total = 0, used = 0, faults = 0;
    for (int machine = 0; machine < 3; ++machine) {
        double busy = 0, all = 0;
        for (int cpu = 0; cpu < kMachines[machine].cpus; ++cpu) {
            const auto r = modeRates(machine, rates, cpu);
            busy += r[0] + r[1];
            all += r[0] + r[1] + r[2] + r[3];
        }
        // The trace has one core per machine, holding the mean over its CPUs. In segment 0 the
        // first machine's CPUs add up to 4.1 busy out of 8, so its core is 0.5125.
        m.cores.push_back(busy / all);
        busySum += busy / all * kMachines[machine].cpus;
        cpuSum += kMachines[machine].cpus;
        total += memTotal(machine);
        used += memTotal(machine) - memAvailable(machine, gauges);
        faults += faultRate(machine, rates);
        const auto [some, full] = stallRates(machine, rates);
        // Pressure is that of the worst machine, not a mean, so the small machine's stalls alone
        // raise the fleet's. The fractions are turned into percentages first: 0.3 becomes 30.
        m.pressure = std::max(m.pressure, FleetMapper::pressureLevel(some * 100, full * 100));
    }
    // Weighted by CPU count, so the 4-CPU machine counts half as much as an 8-CPU one: segment 0
    // gives (4.1 + 4.2 + 2.0) / 20 = 0.515.
    m.cpu = m.externalCPU = busySum / cpuSum;
    m.ramTotalGB = total / GiB;
    m.ramUsedGB = used / GiB;
    // A ratio of sums over 40 GiB in all: in segment 0 the machines use 12.8, 11.2 and 4.8 GiB,
    // which makes 28.8 / 40 = 0.72.
    m.ramUsed = used / total;
    // Three machines with four parts each of 0.125 GiB: 1.5 GiB at every instant.
    m.ramWiredGB = 3 * 4 * kWiredPart / GiB;
    m.ramCompressedGB = 3 * kZswap / GiB;
    m.swapUsedGB = 3 * (kSwapTotal - swapFree(gauges)) / GiB;
    // Each step moves 35% of the way to the new target, so the result depends on all earlier
    // instants. The caller must keep `activity` between calls, start it at 0 and call once per
    // instant in time order; with a steady target x the first two values are 0.35x and 0.5775x.
    activity += (SystemMonitor::activityForFaultRate(faults) - activity) * 0.35;
    m.memActivity = activity;
    return m;
}

void expectNear(const SystemMetrics& got, const SystemMetrics& want, int t) {
    constexpr double e = 1e-9;
    // A failed assertion leaves only this function, which is enough to keep the loop below from
    // indexing past the shorter list; the caller goes on to the next instant.
    ASSERT_EQ(got.cores.size(), want.cores.size()) << t;
    for (std::size_t i = 0; i < want.cores.size(); ++i) EXPECT_NEAR(got.cores[i], want.cores[i], e) << t << " core " << i;
    EXPECT_NEAR(got.cpu, want.cpu, e) << t;
    EXPECT_NEAR(got.externalCPU, want.externalCPU, e) << t;
    EXPECT_NEAR(got.ramUsed, want.ramUsed, e) << t;
    EXPECT_NEAR(got.ramUsedGB, want.ramUsedGB, e) << t;
    EXPECT_NEAR(got.ramTotalGB, want.ramTotalGB, e) << t;
    EXPECT_NEAR(got.ramWiredGB, want.ramWiredGB, e) << t;
    EXPECT_NEAR(got.ramCompressedGB, want.ramCompressedGB, e) << t;
    EXPECT_NEAR(got.swapUsedGB, want.swapUsedGB, e) << t;
    EXPECT_NEAR(got.memActivity, want.memActivity, e) << t;
    EXPECT_EQ(got.pressure, want.pressure) << t;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Both tests share one imported history and one server through the static members, so the slow
// set-up runs once. The blocks are written into the server's data directory, and promtool has
// finished, before the server starts.
class FleetHistory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir_ = new fs::path(fs::temp_directory_path() / ("fleet-history-" + std::to_string(getpid())));
        fs::create_directories(*dir_ / "server/data");
        writeOpenMetrics(path("counters.om"));
        testing::ChildProcess promtool({.arguments = {"promtool", "tsdb", "create-blocks-from", "openmetrics",
                                                      path("counters.om"), path("server/data")},
                                        .environment = {}, .standardInput = "/dev/null",
                                        .standardOutput = path("promtool.log"), .standardError = path("promtool.err")});
        while (promtool.isRunning()) usleep(50'000);
        server_ = new testing::PrometheusServer(path("server"));
        ready_ = server_->start();
    }
    static void TearDownTestSuite() {
        // The server goes first, since its data and log lie in the directory removed next.
        delete server_;
        fs::remove_all(*dir_);
        delete dir_;
    }
    // A failed suite set-up shows here, in each test, together with both logs.
    void SetUp() override { ASSERT_TRUE(ready_) << readAll(path("server/prometheus.log")) << readAll(path("promtool.err")); }
    static std::string path(const std::string& name) { return (*dir_ / name).string(); }

    static inline fs::path* dir_ = nullptr;
    static inline testing::PrometheusServer* server_ = nullptr;
    static inline bool ready_ = false;
};

TEST_F(FleetHistory, TheTraceHoldsTheFiguresOfTheCountersAtEveryInstant) {
    // 2023-11-14T22:25:00Z is 300 s after the start; 114 instants 60 s apart end at 7080 s.
    const CommandLine line = CommandLine::parse({"--trace-from-prometheus", server_->url(), "--from", "2023-11-14T22:25:00Z",
                                                 "--to", std::to_string(kStart + 7080), "--steps", "114", "--out",
                                                 path("fleet.jsonl")});
    ASSERT_EQ(runHistory(line), 0);
    std::ifstream trace(path("fleet.jsonl"));
    std::string text;
    std::string error;
    ASSERT_TRUE(std::getline(trace, text));
    const auto header = decodeTraceHeader(text, error);
    ASSERT_TRUE(header) << error;
    // One kind per machine, in table order: the two with 8 CPUs count as performance cores and the
    // one with 4 as an efficiency core.
    EXPECT_EQ(header->kinds, (std::vector<Kind>{Kind::performance, Kind::performance, Kind::efficiency}));
    double activity = 0;
    int steps = 0;
    std::set<int> pressures;
    // Reads until the trace runs out instead of stopping at 114, so the count below catches extra
    // records as well as missing ones.
    for (int t = 300; std::getline(trace, text); t += 60, ++steps) {
        const auto record = decodeTraceRecord(text, error);
        ASSERT_TRUE(record && std::holds_alternative<SystemMetrics>(*record)) << error;
        const auto& got = std::get<SystemMetrics>(*record);
        expectNear(got, expectedAt(t, activity), t);
        pressures.insert(got.pressure);
    }
    EXPECT_EQ(steps, 114);
    // Shows that the stalls in segments 2 and 3 really produced different levels, so the
    // comparison of pressures above was not of one constant value.
    EXPECT_EQ(pressures, (std::set<int>{1, 2, 4}));

    // Replaying it twice gives the same bytes.
    for (const char* out : {"one.wav", "two.wav"}) {
        ASSERT_EQ(runReplay(CommandLine::parse({"--replay", path("fleet.jsonl"), "--out", path(out)})), 0);
    }
    // A plain WAV header takes 44 bytes, so a larger file holds sound as well.
    EXPECT_GT(fs::file_size(path("one.wav")), 44u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both files' bytes.
    EXPECT_TRUE(readAll(path("one.wav")) == readAll(path("two.wav")));
}

TEST_F(FleetHistory, FailuresSayWhatAndWriteNothing) {
    const int nothing = testing::freeLoopbackPort();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    const std::string out = path("failed.jsonl");
    // Status 2 is for arguments refused outright, 1 for requests that fail at the server. The
    // times 100 to 200 are seconds since 1970, long before kStart, so the server holds nothing
    // there, and "(" is a regular expression with an unclosed group.
    const std::vector<Case> cases = {
        {{"--trace-from-prometheus", "http://127.0.0.1:" + std::to_string(nothing), "--from", "0", "--to", "60"}, 1,
         "cannot reach the Prometheus server at http://127.0.0.1:" + std::to_string(nothing)},
        {{"--trace-from-prometheus", server_->url(), "--from", "100", "--to", "200"}, 1, "has no node figures in that time"},
        {{"--trace-from-prometheus", server_->url(), "--from", "0", "--to", "60", "--prometheus-match", "{job=~\"(\"}"}, 1,
         "refused the query"},
        {{"--trace-from-prometheus", "file:///etc/passwd", "--from", "0", "--to", "60"}, 2, "http:// or https://"},
        {{"--trace-from-prometheus", server_->url(), "--from", "yesterday", "--to", "60"}, 2, "--from needs an RFC 3339"},
    };
    // Copied, since the output path is appended to the arguments.
    for (Case c : cases) {
        c.args.insert(c.args.end(), {"--out", out});
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(runHistory(CommandLine::parse(c.args)), c.status) << c.said;
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // All cases name the same output path, so a file left by one would fail the later ones
        // too.
        EXPECT_FALSE(fs::exists(out)) << c.said;
    }
}

}  // namespace
}  // namespace corvatune
