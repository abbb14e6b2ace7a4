/*
 * Checks the way from the text of a Prometheus answer to the figures the program plays, without a
 * server. Small helpers build the JSON, fleet::parseAnswer turns it into instants, and a
 * FleetMapper turns an instant into SystemMetrics, voice names and core kinds. A mapper remembers
 * figures from one call to the next, so tests take a fresh one unless that memory is what they
 * check. The last two tests cover what is refused: malformed answers, addresses and selectors.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "sensing/FleetMapper.h"
#include "sensing/FleetQuery.h"
#include "sensing/PrometheusClient.h"

namespace corvatune {
namespace {

using Kind = CoreTopology::Kind;
// Samples are in bytes, and the GB fields of the metrics are expected in units of this size: two
// machines of 16 * GiB read as 32.
constexpr double GiB = 1073741824.0;

// One vector series of an instant query's answer.
std::string sample(const std::string& field, const std::string& instance, const std::string& value,
                   const std::string& extra = "") {
    // The extra labels are pasted directly behind the instance label, so they must bring their own
    // leading comma. The value is quoted because Prometheus sends sample values as strings.
    return R"({"metric":{"corvatune_field":")" + field + R"(","instance":")" + instance + "\"" + extra +
           R"(},"value":[1700000000.5,")" + value + R"("]})";
}

std::string answer(const std::vector<std::string>& series) {
    std::string result;
    // The comma is added once something precedes it, so an empty list gives "result":[], which is
    // still a valid answer.
    for (const auto& s : series) result += (result.empty() ? "" : ",") + s;
    return R"({"status":"success","data":{"resultType":"vector","result":[)" + result + "]}}";
}

// A machine reporting CPU figures: `busy` and `total` CPU seconds per second over `cpus` CPUs, as
// the query gives them: one rate per mode (idle and iowait are idle time).
std::vector<std::string> cpuOf(const std::string& instance, double busy, double total, int cpus,
                               const std::string& extra = "") {
    const auto mode = [&](const char* name, double value) {
        return sample("cpuModes", instance, std::to_string(value), extra + ",\"mode\":\"" + name + "\"");
    };
    // Splitting both halves over two modes makes the mapper add them up again: busy 2 of 8 becomes
    // user 1.5, softirq 0.5, idle 3 and iowait 3. A load of 0.25 comes out only if iowait counts
    // as idle and softirq as busy.
    return {mode("user", busy * 0.75), mode("softirq", busy * 0.25), mode("idle", (total - busy) * 0.5),
            mode("iowait", (total - busy) * 0.5), sample("cpus", instance, std::to_string(cpus), extra)};
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Each call has its own mapper, so no figure carries over from an earlier case. A failed parse is
// reported here and then yields default metrics, as an answer without instants does.
SystemMetrics mapOnce(const std::string& body, const std::string& group = "") {
    std::string error;
    const auto instants = fleet::parseAnswer(body, group, error);
    EXPECT_TRUE(instants) << error;
    FleetMapper mapper;
    return instants && !instants->empty() ? mapper.map(instants->front()) : SystemMetrics{};
}

TEST(FleetMapping, CpuFiguresFollowTheFleetRules) {
    struct Case {
        const char* name;
        std::vector<std::string> series;
        std::vector<double> cores;
        double cpu;
    };
    // In the weighted case 8 busy of 8 CPUs and 0 of 4 give 8 / 12, where a plain mean of the
    // loads would give 0.5. Machine b without rates adds to neither side, so the fleet stays at 3
    // / 4 and not 3 / 8. In the clamped case 4.2 busy of 4 leaves a negative idle rate, and the
    // raw load of 1.05 must come out as 1.
    const std::vector<Case> cases = {
        {"one machine: busy over all its CPUs", cpuOf("a", 2, 8, 8), {0.25}, 0.25},
        {"the fleet weighted by CPU count", joined({cpuOf("a", 8, 8, 8), cpuOf("b", 0, 4, 4)}), {1, 0}, 8.0 / 12},
        {"machines in name order, whatever the answer's order", joined({cpuOf("z", 1, 2, 2), cpuOf("m", 0, 2, 2)}),
         {0, 0.5}, 0.25},
        {"a machine without CPU rates plays 0 and weighs nothing",
         joined({cpuOf("a", 3, 4, 4), {sample("cpus", "b", "4"), sample("memTotal", "b", "1024")}}), {0.75, 0}, 0.75},
        {"a load above 1 from rounding is clamped", cpuOf("a", 4.2, 4, 4), {1}, 1},
        {"no machines", {}, {}, 0},
    };
    for (const Case& c : cases) {
        const SystemMetrics m = mapOnce(answer(c.series));
        EXPECT_EQ(m.cores.size(), c.cores.size()) << c.name;
        // A wrong size is reported above without ending the test, so the loop stops at the shorter
        // list.
        for (std::size_t i = 0; i < std::min(m.cores.size(), c.cores.size()); ++i) EXPECT_NEAR(m.cores[i], c.cores[i], 1e-12) << c.name;
        EXPECT_NEAR(m.cpu, c.cpu, 1e-12) << c.name;
        EXPECT_EQ(m.externalCPU, m.cpu) << c.name;
    }
}

TEST(FleetMapping, MemoryIsTheFleetsSumsAndPressureTheWorstMachine) {
    const auto machine = [](const std::string& id, double totalGiB, double availableGiB, double some, double full) {
        return std::vector<std::string>{
            sample("memTotal", id, std::to_string(totalGiB * GiB)), sample("memAvailable", id, std::to_string(availableGiB * GiB)),
            sample("wired", id, std::to_string(0.5 * GiB)), sample("compressed", id, std::to_string(0.25 * GiB)),
            sample("swapTotal", id, std::to_string(2 * GiB)), sample("swapFree", id, std::to_string(1.5 * GiB)),
            sample("someStall", id, std::to_string(some)), sample("fullStall", id, std::to_string(full))};
    };
    struct Case {
        const char* name;
        std::vector<std::string> series;
        int pressure;
    };
    // In the calm case the two stalls add up to 0.059 yet the pressure stays 1, which tells the
    // worst machine from a sum. A some-stall of exactly 0.05 already gives 2. In the last case the
    // full stall of one machine decides, although the other has the larger some-stall.
    const std::vector<Case> cases = {
        {"calm", joined({machine("a", 16, 12, 0.01, 0), machine("b", 16, 12, 0.049, 0.01)}), 1},
        {"some at 5 %", joined({machine("a", 16, 12, 0.05, 0), machine("b", 16, 12, 0, 0)}), 2},
        {"full at 5 % on one machine", joined({machine("a", 16, 12, 0.06, 0.05), machine("b", 16, 12, 0.3, 0)}), 4},
    };
    for (const Case& c : cases) {
        const SystemMetrics m = mapOnce(answer(c.series));
        // Two machines of 16 GiB with 12 available give 32 in total and 2 * 4 = 8 used, a quarter.
        // Swap in use is 2 * (2 - 1.5) = 1.
        EXPECT_DOUBLE_EQ(m.ramTotalGB, 32) << c.name;
        EXPECT_DOUBLE_EQ(m.ramUsedGB, 8) << c.name;
        EXPECT_DOUBLE_EQ(m.ramUsed, 0.25) << c.name;
        EXPECT_DOUBLE_EQ(m.ramWiredGB, 1) << c.name;
        EXPECT_DOUBLE_EQ(m.ramCompressedGB, 0.5) << c.name;
        EXPECT_DOUBLE_EQ(m.swapUsedGB, 1) << c.name;
        EXPECT_EQ(m.pressure, c.pressure) << c.name;
    }
}

TEST(FleetMapping, FiguresNoMachineReportsKeepTheirLastValues) {
    // One mapper serves both calls, since its memory between them is what is tested.
    FleetMapper mapper;
    std::string error;
    const auto first = fleet::parseAnswer(
        answer({sample("memTotal", "a", std::to_string(8 * GiB)), sample("memAvailable", "a", std::to_string(6 * GiB)),
                sample("fullStall", "a", "0.2"), sample("majorFaults", "a", "100000"), sample("cpus", "a", "2")}),
        "", error);
    const SystemMetrics before = mapper.map(first->front());
    EXPECT_GT(before.memActivity, 0);
    // An instant with nothing in it stands for a poll in which no machine reported. Used memory
    // stays at 8 - 6 = 2, and pressure stays at the 4 that the full stall of 0.2 caused.
    const SystemMetrics after = mapper.map(fleet::Instant{});
    EXPECT_EQ(after.cores, std::vector<double>{0});  // the machine keeps its place at load 0
    EXPECT_EQ(after.ramUsedGB, 2);
    EXPECT_EQ(after.pressure, 4);
    EXPECT_EQ(after.memActivity, before.memActivity);
}

TEST(FleetMapping, TopologyAndGroupingAboveSixtyFourMachines) {
    struct Case {
        const char* name;
        int machines;
        bool labelled;  // each machine carries rack="rN", ten machines a rack
        std::size_t voices;
        std::vector<Kind> firstKinds;
    };
    // 100 machines in 64 voices make 36 pairs and 28 singles (72 + 28). Spread evenly, for example
    // by i * 64 / 100, machines 0 and 1 share voice 0, 2 and 3 share voice 1, and 4 is alone in
    // voice 2: hence two performance kinds and then an efficiency one. By rack, ten machines each
    // give 10 voices.
    const std::vector<Case> cases = {
        {"equal machines are all performance", 3, false, 3, {Kind::performance, Kind::performance}},
        {"64 machines, one voice each", 64, false, 64, {Kind::performance}},
        {"100 machines evenly into 64 voices: pairs outweigh singles", 100, false, 64, {Kind::performance, Kind::performance, Kind::efficiency}},
        {"100 machines by rack", 100, true, 10, {Kind::performance}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> series;
        for (int i = 0; i < c.machines; ++i) {
            char name[16];
            // The zero padding makes text order equal number order (m009 before m010), which the
            // expected first kinds depend on.
            std::snprintf(name, sizeof name, "m%03d", i);
            const std::string rack = c.labelled ? ",\"rack\":\"r" + std::to_string(i / 10) + "\"" : "";
            for (auto& s : cpuOf(name, 1, 4, 4, rack)) series.push_back(s);
        }
        std::string error;
        const auto instants = fleet::parseAnswer(answer(series), c.labelled ? "rack" : "", error);
        FleetMapper mapper;
        const SystemMetrics m = mapper.map(instants->front());
        EXPECT_EQ(m.cores.size(), c.voices) << c.name;
        EXPECT_EQ(mapper.voiceNames().size(), c.voices) << c.name;
        const auto kinds = mapper.topology().kinds;
        // Stops the test here on a mismatch, because the loop below indexes kinds without a bound
        // of its own.
        ASSERT_EQ(kinds.size(), c.voices) << c.name;
        for (std::size_t i = 0; i < c.firstKinds.size(); ++i) EXPECT_EQ(kinds[i], c.firstKinds[i]) << c.name << " " << i;
        // Each machine is busy 1 of 4, so a voice of several machines has the same load, such as 2
        // / 8 for a pair.
        for (const double load : m.cores) EXPECT_DOUBLE_EQ(load, 0.25) << c.name;
    }
}

// A large fleet summed by rack on the server must play as it plays when read machine by machine:
// the same voices, names, kinds, loads, memory and pressure, and the same count of machines.
TEST(FleetMapping, AFleetSummedByGroupOnTheServerPlaysAsItsMachines) {
    struct Member {
        std::string name, rack;
        double busy;
        int cpus;
        double some;
    };
    std::vector<Member> members;
    // 90 machines exceed the 64 voices and fall into 9 racks of 10. Since 9 is a multiple of 3,
    // racks r0, r3 and r6 consist of 8-CPU machines and the others of 4-CPU ones, so rack weights
    // differ. Only m040, in r4, stalls above 5 %.
    for (int i = 0; i < 90; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "m%03d", i);
        members.push_back({name, "r" + std::to_string(i % 9), 0.1 * (i % 7), i % 3 == 0 ? 8 : 4, i == 40 ? 0.07 : 0.01});
    }
    std::vector<std::string> byMachine;
    std::map<std::string, std::array<double, 5>> byRack;  // busy, total, cpus, machines, worst stall
    for (const Member& m : members) {
        const std::string rack = R"(,"rack":")" + m.rack + "\"";
        for (auto& series : cpuOf(m.name, m.busy * m.cpus, m.cpus, m.cpus, rack)) byMachine.push_back(series);
        byMachine.push_back(sample("memTotal", m.name, std::to_string(4 * GiB), rack));
        byMachine.push_back(sample("memAvailable", m.name, std::to_string(3 * GiB), rack));
        byMachine.push_back(sample("someStall", m.name, std::to_string(m.some), rack));
        auto& sums = byRack[m.rack];
        // Rates and counts are added, but the stall is the maximum, as a sum would overstate it:
        // ten machines at 0.01 would reach 0.1. Total CPU time per second equals the CPU count,
        // which is why two sums grow alike.
        sums[0] += m.busy * m.cpus, sums[1] += m.cpus, sums[2] += m.cpus, sums[3] += 1, sums[4] = std::max(sums[4], m.some);
    }
    std::vector<std::string> byGroup;
    // A group's series carries the rack label and no instance, so the number of machines cannot be
    // counted from it and travels in the "machines" field.
    const auto groupSample = [](const std::string& field, const std::string& rack, double value, const std::string& extra = "") {
        return R"({"metric":{"corvatune_field":")" + field + R"(","rack":")" + rack + "\"" + extra +
               R"(},"value":[1700000000.5,")" + std::to_string(value) + R"("]})";
    };
    for (const auto& [rack, sums] : byRack) {
        byGroup.push_back(groupSample("cpuModes", rack, sums[0], R"(,"mode":"user")"));
        byGroup.push_back(groupSample("cpuModes", rack, sums[1] - sums[0], R"(,"mode":"idle")"));
        byGroup.push_back(groupSample("cpus", rack, sums[2]));
        byGroup.push_back(groupSample("machines", rack, sums[3]));
        byGroup.push_back(groupSample("memTotal", rack, sums[3] * 4 * GiB));
        byGroup.push_back(groupSample("memAvailable", rack, sums[3] * 3 * GiB));
        byGroup.push_back(groupSample("someStall", rack, sums[4]));
    }
    FleetMapper machineByMachine, summed;
    std::string error;
    // Each form gets its own mapper, so neither can borrow remembered figures from the other.
    const SystemMetrics expected = machineByMachine.map(fleet::parseAnswer(answer(byMachine), "rack", error)->front());
    const SystemMetrics got = summed.map(fleet::parseAnswers({answer(byGroup)}, "rack", error)->front());
    EXPECT_EQ(summed.machineCount(), 90u);
    EXPECT_EQ(summed.voiceNames(), machineByMachine.voiceNames());
    EXPECT_EQ(summed.topology().kinds, machineByMachine.topology().kinds);
    ASSERT_EQ(got.cores.size(), expected.cores.size());
    // std::to_string keeps six decimals, and the two forms round at different points, so the loads
    // are compared with a tolerance.
    for (std::size_t i = 0; i < got.cores.size(); ++i) EXPECT_NEAR(got.cores[i], expected.cores[i], 1e-6) << i;
    EXPECT_NEAR(got.cpu, expected.cpu, 1e-6);
    EXPECT_DOUBLE_EQ(got.ramTotalGB, expected.ramTotalGB);
    EXPECT_DOUBLE_EQ(got.ramUsedGB, expected.ramUsedGB);
    // The 0.07 of m040 passes the 0.05 mark and no full stall is reported, so the level is 2 even
    // though one machine in 90 causes it.
    EXPECT_EQ(got.pressure, 2);
    EXPECT_EQ(got.pressure, expected.pressure);
}

TEST(FleetMapping, AnswersThatAreNotResultsSayWhy) {
    struct Case {
        std::string body;
        std::string error;
    };
    // The server's own words are passed on when it refuses a query. In the last case the envelope
    // is well formed, but one value that is not a number rejects the answer.
    const std::vector<Case> cases = {
        {"<html>oops</html>", "its answer is not JSON"},
        {R"({"status":"error","errorType":"bad_data","error":"parse error at char 3"})",
         "it refused the query: parse error at char 3"},
        {R"({"status":"success","data":{"resultType":"scalar","result":[1,"2"]}})", "its answer is not a query result"},
        {R"({"status":"success","data":{"resultType":"vector","result":[{"metric":{"corvatune_field":"busy","instance":"a"},"value":[1,"x"]}]}})",
         "its answer is not a query result"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(fleet::parseAnswer(c.body, "", error)) << c.body;
        EXPECT_EQ(error, c.error);
    }
}

TEST(FleetMapping, OnlyWebAddressesAndBraceSelectorsAreTaken) {
    std::string error;
    for (const char* url : {"http://127.0.0.1:9090", "https://prom.example:443/prefix/"}) {
        EXPECT_TRUE(PrometheusClient::acceptsUrl(url, error)) << url;
    }
    // These fail for different reasons: another scheme, no scheme at all, or no host behind the
    // scheme.
    for (const char* url : {"file:///etc/passwd", "ftp://host", "127.0.0.1:9090", "http://", "gopher://x"}) {
        EXPECT_FALSE(PrometheusClient::acceptsUrl(url, error)) << url;
    }
    EXPECT_TRUE(fleet::validSelector(R"({job="node"})", error));
    EXPECT_FALSE(fleet::validSelector(R"(job="node")", error));
    std::string queries;
    // The queries are joined so that one search covers them. The expected text shows the mode
    // matcher added inside the braces of the user's selector, not as a second pair.
    for (const std::string& query : fleet::buildQueries({R"({job="node",dc="x"})", "rack", 60, false})) queries += query + "\n";
    EXPECT_NE(queries.find(R"(node_cpu_seconds_total{job="node",dc="x",mode="idle"})"), std::string::npos);
}

}  // namespace
}  // namespace corvatune
