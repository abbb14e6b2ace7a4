/*
 * Reads a fleet's past from a Prometheus server and writes it as a trace. The request becomes a
 * grid of whole-millisecond instants, and the fetcher fills a map keyed by those milliseconds, in
 * as many pieces as the server needs. Only when the map is complete does the mapper learn from its
 * instants, after which the header and then one step per grid index are written. Errors travel as
 * strings, with empty meaning success.
 */
#include "replay/PrometheusHistory.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>

#include "replay/TraceWriter.h"
#include "sensing/FleetMapper.h"
#include "sensing/FleetQuery.h"
#include "sensing/PrometheusClient.h"

namespace corvatune {
namespace {

constexpr double kShortestWindow = 60;  // seconds: four scrapes at the usual 15 s
// A history is one long question, not a poll the music waits for: a large fleet's range query
// may take the server a while. An answer slower than this is asked again in smaller pieces.
constexpr long kHistoryTimeoutSeconds = 30;

struct Plan {
    long long startMs = 0;
    long long stepMs = 1;  // whole milliseconds: the server steps in them
    long count = 1;
    long long at(long index) const { return startMs + stepMs * index; }
};

// From 0 to 1 s in 4 steps gives 1000 / 3, rounded to 333 ms, so the last instant is 999 ms rather
// than exactly `to`. A single step skips the division, which would be by zero. The floor of 1 ms
// keeps the instants distinct, as the map of results needs.
Plan planOf(const HistoryRequest& request) {
    Plan plan;
    plan.startMs = std::llround(request.from * 1000);
    plan.count = request.steps;
    if (request.steps > 1) {
        plan.stepMs = std::max<long long>(1, std::llround((request.to - request.from) * 1000 / static_cast<double>(request.steps - 1)));
    }
    return plan;
}

// Fetches instants [first, first + count) of the plan; halves the chunk when an answer is too big
// or too slow, so that a large fleet's history comes in pieces.
struct Fetcher {
    PrometheusClient& client;
    const HistoryRequest& request;
    const Plan& plan;
    std::vector<std::string> queries;
    // Keyed by milliseconds since the epoch, the same numbers Plan::at yields, so pieces fetched
    // separately merge in time order.
    std::map<long long, fleet::Instant> instants;

    std::string fetch(long first, long count) {
        // The server includes the end of a range, hence count - 1: five instants from index 0 run
        // from at(0) to at(4).
        const std::map<std::string, std::string> range = {{"start", fleet::apiTime(plan.at(first))},
                                                          {"end", fleet::apiTime(plan.at(first + count - 1))},
                                                          {"step", fleet::apiTime(plan.stepMs)}};
        std::vector<std::string> bodies;
        for (PrometheusClient::Reply& reply : client.queryEach("/api/v1/query_range", queries, range)) {
            if (reply.error.empty()) {
                bodies.push_back(std::move(reply.body));
                continue;
            }
            // Five instants split into 0 to 1 and 2 to 4. Both halves ask all the queries again,
            // so the bodies gathered so far are given up. A single instant cannot be split, and
            // its error is returned.
            if (count > 1 && reply.tooMuch) {
                const long half = count / 2;
                const std::string error = fetch(first, half);
                return error.empty() ? fetch(first + half, count - half) : error;
            }
            return reply.error;
        }
        std::string error;
        auto parsed = fleet::parseAnswers(bodies, request.groupLabel, error);
        if (!parsed) return "the Prometheus server at " + client.server() + ": " + error;
        // The time comes back in seconds as a double; rounding, not truncating, recovers the exact
        // millisecond that the lookup by Plan::at needs.
        for (fleet::Instant& instant : *parsed) instants[std::llround(instant.time * 1000)] = std::move(instant);
        return {};
    }
};

// How many machines the range holds, from the server's index of labels, which reads no samples;
// 0 when the server cannot say (the fleet is then read machine by machine).
std::size_t machinesInRange(PrometheusClient& client, const fleet::QueryOptions& options, const Plan& plan) {
    const auto reply = client.get("/api/v1/label/instance/values", {{"match[]", fleet::machineSeries(options)},
                                                                    {"start", fleet::apiTime(plan.at(0))},
                                                                    {"end", fleet::apiTime(plan.at(plan.count - 1))}});
    // A body that cannot be counted gives 0 just as a failed request does.
    return reply.error.empty() ? fleet::countLabelValues(reply.body).value_or(0) : 0;
}

std::optional<double> parseRfc3339(const std::string& text) {
    static const std::regex pattern(R"((\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(\.\d+)?([Zz]|[+-]\d{2}:\d{2}))");
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) return std::nullopt;
    tm fields{};
    // tm counts years from 1900 and months from 0.
    fields.tm_year = std::stoi(m[1]) - 1900;
    fields.tm_mon = std::stoi(m[2]) - 1;
    fields.tm_mday = std::stoi(m[3]);
    fields.tm_hour = std::stoi(m[4]);
    fields.tm_min = std::stoi(m[5]);
    fields.tm_sec = std::stoi(m[6]);
    // timegm takes the fields as UTC, whatever the local time zone; the text's own offset is taken
    // off below.
    double seconds = static_cast<double>(timegm(&fields));
    // The group includes its point, so ".5" adds 0.5.
    if (m[7].matched) seconds += std::strtod(m[7].str().c_str(), nullptr);
    const std::string zone = m[8];
    // An offset such as "+01:00" has six characters, while "Z" has one and needs no correction.
    if (zone.size() == 6) {
        const int offset = std::stoi(zone.substr(1, 2)) * 3600 + std::stoi(zone.substr(4, 2)) * 60;
        // A zone ahead of UTC shows a later clock, so its offset is subtracted: 09:00 at +01:00 is
        // 08:00 UTC.
        seconds -= zone[0] == '+' ? offset : -offset;
    }
    return seconds;
}

}  // namespace

std::optional<double> parseHistoryTime(const std::string& text) {
    char* end = nullptr;
    const double unix = std::strtod(text.c_str(), &end);
    // The number must use up the whole text, or a date starting "2026-" would be read as 2026
    // seconds. Empty text needs its own test, since there the end pointer equals the start.
    if (!text.empty() && end == text.c_str() + text.size() && std::isfinite(unix) && unix >= 0) return unix;
    return parseRfc3339(text);
}

std::string writeHistoryTrace(const HistoryRequest& request, const std::string& outPath) {
    const Plan plan = planOf(request);
    // The rate window is the spacing in whole seconds, rounded up so that it covers the gap
    // between instants: 90.5 s gives 91, while 2.5 s is raised to 60.
    fleet::QueryOptions options{request.selector, request.groupLabel,
                                static_cast<long>(std::ceil(std::max(kShortestWindow, static_cast<double>(plan.stepMs) / 1000))),
                                false};
    PrometheusClient client(request.url, request.bearerToken, kHistoryTimeoutSeconds);
    if (!options.groupLabel.empty()) {
        // This must be settled before buildQueries, which takes the finished options.
        options.groupOnServer = fleet::groupsOnServer(options.groupLabel, machinesInRange(client, options, plan));
    }
    Fetcher fetcher{client, request, plan, fleet::buildQueries(options), {}};
    if (std::string error = fetcher.fetch(0, plan.count); !error.empty()) return error;
    if (fetcher.instants.empty()) return "the Prometheus server at " + fetcher.client.server() + " has no node figures in that time";

    FleetMapper mapper;
    // All instants are learned before the header is written, because its kinds come from the
    // resulting topology.
    for (const auto& [ms, instant] : fetcher.instants) mapper.learn(instant);
    TraceWriter writer;
    const TraceHeader header{request.settings, mapper.topology().kinds};
    bool written = writer.open(outPath) && writer.writeHeader(header);
    for (long index = 0; written && index < plan.count; ++index) {
        const auto found = fetcher.instants.find(plan.at(index));
        // An instant the server had nothing for is still written, from an empty Instant, so step
        // numbers keep matching the grid.
        written = writer.writeStep(mapper.map(found != fetcher.instants.end() ? found->second : fleet::Instant{}));
    }
    // close comes first in the condition so that it runs even after a failed write, and before the
    // partial file is removed.
    if (writer.close() && written) return {};
    std::remove(outPath.c_str());
    return "cannot write " + outPath + ": " + writer.error();
}

}  // namespace corvatune
