/*
 * Turns the text of kernel status files into numbers. The parsers work on a `string_view` that
 * shrinks from the front: `nextLine` cuts off a line, `takeUnsigned` cuts off a figure, and what
 * is left is the input of the next step, so no text is copied. Parsers that look for keyed lines
 * pass over lines they do not know, while the CPU list and the single integer are refused whole
 * when a part does not fit. A figure that could not be read comes back as nothing, which callers
 * can tell from a real 0.
 */
#include "platform/ProcParsers.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace corvatune::proc {
namespace {

// The kernel's largest CPU count; a higher number is a damaged file, not a CPU.
constexpr std::uint64_t kMaximumCpuNumber = 8191;

// Cuts the next line off `text` (without its newline).
std::string_view nextLine(std::string_view& text) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Without a final newline the rest counts as the last line and `text` becomes empty, which
    // ends the callers' loops. `npos + 1` would wrap to 0 and hand out the same line forever.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return line;
}

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Reads an unsigned decimal after optional blanks and advances past it.
std::optional<std::uint64_t> takeUnsigned(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Covers both a missing digit and a number too large for 64 bits. The blanks are gone from
    // `text` by then, but the characters after them are still there.
    if (error != std::errc{}) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

bool startsWithDigit(std::string_view text) { return !text.empty() && text.front() >= '0' && text.front() <= '9'; }

// One `cpuN user nice system idle [iowait irq softirq steal ...]` line.
std::optional<std::pair<std::uint64_t, SystemQueries::CpuTicks>> parseCpuLine(std::string_view line) {
    // Relies on the caller having seen `cpu` followed directly by a digit. On the total line
    // `takeUnsigned` would skip the blanks and take the user ticks for a CPU number.
    line.remove_prefix(3);
    const auto number = takeUnsigned(line);
    if (!number || *number > kMaximumCpuNumber) return std::nullopt;
    std::uint64_t fields[8] = {};
    int count = 0;
    while (count < 8) {
        const auto value = takeUnsigned(line);
        if (!value) break;
        fields[count++] = *value;
    }
    // The first four columns are required; a shorter line is damaged and yields no ticks at all.
    if (count < 4) return std::nullopt;
    enum Column { user, nice, system, idle, iowait, irq, softirq, steal };
    // Guest time is already counted inside user and nice. Columns an old kernel lacks stay 0.
    SystemQueries::CpuTicks ticks;
    // For `cpu0 10 2 3 80 5 1 1 0` busy is 10+2+3+1+1+0 = 17 and idle is 80+5 = 85.
    ticks.busy = fields[user] + fields[nice] + fields[system] + fields[irq] + fields[softirq] + fields[steal];
    ticks.idle = fields[idle] + fields[iowait];
    ticks.online = true;
    return std::pair(*number, ticks);
}

// The value of an `avg10=V` field in one line of a pressure file.
std::optional<double> averageOver10Seconds(std::string_view line) {
    const auto at = line.find("avg10=");
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = line.substr(at + 6);
    double value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // Parsing stops at the first character that is not part of the number, so in `avg10=2.50
    // avg60=1.00` the later fields do no harm.
    if (error != std::errc{}) return std::nullopt;
    return value;
}

}  // namespace

bool parseCpuTicks(std::string_view text, std::vector<SystemQueries::CpuTicks>& ticks) {
    // Entries are reset in place, not cleared away: the storage is reused, and a CPU missing from
    // this text does not keep the online flag of the last reading.
    for (auto& entry : ticks) entry = {};
    std::size_t count = 0;
    while (!text.empty()) {
        const std::string_view line = nextLine(text);
        if (!line.starts_with("cpu")) {
            if (count > 0) break;  // the cpu lines come first and together
            continue;
        }
        if (!startsWithDigit(line.substr(3))) continue;  // the all-CPU total
        const auto parsed = parseCpuLine(line);
        if (!parsed) continue;
        const auto index = static_cast<std::size_t>(parsed->first);
        // Growing fills gaps with default entries: with only `cpu0` and `cpu2` listed, entry 1
        // exists and is offline.
        if (index >= ticks.size()) ticks.resize(index + 1);
        ticks[index] = parsed->second;
        count = std::max(count, index + 1);
    }
    // Drops entries above the highest CPU read this time: a vector of 8 shrinks to 6 when the last
    // line is `cpu5`. It ends up empty when no line parsed.
    ticks.resize(count);
    return count > 0;
}

Meminfo parseMeminfo(std::string_view text) {
    Meminfo result;
    struct Field {
        std::string_view key;
        // A pointer to member lets one loop fill whichever figure the key names, so a new figure
        // needs only a member and a table row.
        std::optional<std::uint64_t> Meminfo::*member;
    };
    static constexpr Field kFields[] = {
        {"MemTotal", &Meminfo::total},          {"MemAvailable", &Meminfo::available},
        {"Mlocked", &Meminfo::mlocked},         {"KernelStack", &Meminfo::kernelStack},
        {"PageTables", &Meminfo::pageTables},   {"SUnreclaim", &Meminfo::slabUnreclaimable},
        {"Zswap", &Meminfo::zswap},             {"SwapTotal", &Meminfo::swapTotal},
        {"SwapFree", &Meminfo::swapFree},
    };
    while (!text.empty()) {
        std::string_view line = nextLine(text);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, colon);
        // The whole key must match, so `Zswapped` does not overwrite the figure of `Zswap`.
        const auto field = std::find_if(std::begin(kFields), std::end(kFields),
                                        [&](const Field& f) { return f.key == key; });
        if (field == std::end(kFields)) continue;
        line.remove_prefix(colon + 1);
        const auto value = takeUnsigned(line);
        if (!value) continue;
        // `takeUnsigned` has moved `line` past the digits, so only the unit is left. `16 kB`
        // becomes 16384, while a figure without that unit is kept as it is.
        const bool inKilobytes = trimmed(line) == "kB";
        result.*(field->member) = inKilobytes ? *value * 1024 : *value;
    }
    return result;
}

std::optional<std::uint64_t> parseVmstatCounter(std::string_view text, std::string_view name) {
    while (!text.empty()) {
        std::string_view line = nextLine(text);
        // The blank after the name must be there, or `pgfault` would also match a longer counter
        // name that begins with it. The size test comes first to keep the index in range.
        if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ' ') continue;
        line.remove_prefix(name.size());
        return takeUnsigned(line);
    }
    return std::nullopt;
}

std::optional<int> parsePressureLevel(std::string_view text) {
    std::optional<double> some, full;
    while (!text.empty()) {
        const std::string_view line = nextLine(text);
        if (line.starts_with("some ")) some = averageOver10Seconds(line);
        if (line.starts_with("full ")) full = averageOver10Seconds(line);
    }
    // The `some` line is required; a missing `full` line only rules out level 4.
    if (!some) return std::nullopt;
    // The worse state is tested first, since both can hold: `some` 12 with `full` 6 gives 4,
    // `some` 12 with `full` 1 gives 2.
    if (full && *full >= 5) return 4;
    if (*some >= 5) return 2;
    return 1;
}

std::optional<std::uint64_t> parseZramMemoryUsed(std::string_view text) {
    std::optional<std::uint64_t> value;
    for (int field = 0; field < 3; ++field) {
        // Each pass overwrites the last, so `4096 1000 8192` leaves 8192. Fewer than three figures
        // give nothing.
        value = takeUnsigned(text);
        if (!value) return std::nullopt;
    }
    return value;
}

std::optional<std::vector<int>> parseCpuList(std::string_view text) {
    // The newline that ends a kernel file would otherwise fail the comma test below. Blank text
    // gives an empty list, not a failure.
    text = trimmed(text);
    std::vector<int> cpus;
    while (!text.empty()) {
        const auto first = takeUnsigned(text);
        if (!first || *first > kMaximumCpuNumber) return std::nullopt;
        std::uint64_t last = *first;
        if (!text.empty() && text.front() == '-') {
            text.remove_prefix(1);
            const auto end = takeUnsigned(text);
            // Checked before the range is expanded, so a damaged upper bound cannot fill memory
            // and each number fits an `int`.
            if (!end || *end < *first || *end > kMaximumCpuNumber) return std::nullopt;
            last = *end;
        }
        for (std::uint64_t cpu = *first; cpu <= last; ++cpu) cpus.push_back(static_cast<int>(cpu));
        if (text.empty()) break;
        if (text.front() != ',') return std::nullopt;
        text.remove_prefix(1);
    }
    return cpus;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    text = trimmed(text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: `-12` is accepted, `12abc` is not.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace corvatune::proc
