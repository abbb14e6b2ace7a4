/*
 * Turns what a running program shows to the outside into figures: its diagnostics lines, its
 * entries in /proc and the loudness of recorded samples. A log line goes from readDiagnostics to
 * parseDiagnostics, which picks out values by name through field and number. Nothing is kept
 * between calls, and the log is read from its beginning each time, so a caller can poll it while
 * the program is still writing.
 */
#include "ProgramUnderTest.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvatune::testing {
namespace {

/// The value after " name=" up to the next space; nothing when absent.
std::optional<std::string_view> field(std::string_view line, std::string_view name) {
    // The space and the equals sign make the name match whole: "frames" does not hit
    // "frames-at-ms=", nor the tail of a longer name.
    const std::string key = " " + std::string(name) + "=";
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view value = line.substr(at + key.size());
    // For the last value on the line find gives npos, and substr then takes the rest.
    return value.substr(0, value.find(' '));
}

std::optional<std::int64_t> number(std::string_view line, std::string_view name) {
    const auto text = field(line, name);
    if (!text) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, failure] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be a number that fits: "12ms", an empty value and an overflow all give
    // nothing.
    if (failure != std::errc{} || end != text->data() + text->size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Diagnostics> parseDiagnostics(std::string_view line) {
    if (!line.starts_with("diagnostics ")) return std::nullopt;
    // The message comes last and may hold spaces or text such as "playing=yes", so figures are
    // looked up only in the part before it.
    const std::size_t errorAt = line.find(" error=");
    if (errorAt == std::string_view::npos) return std::nullopt;
    const std::string_view figures = line.substr(0, errorAt);
    Diagnostics d;
    const auto late = number(figures, "late-steps");
    const auto resyncs = number(figures, "resyncs");
    const auto underruns = number(figures, "underruns");
    const auto playing = field(figures, "playing");
    // These four are required; the fields below are optional and fall back to a default or stay
    // empty.
    if (!late || !resyncs || !underruns || !playing) return std::nullopt;
    d.lateSteps = *late;
    d.resyncs = *resyncs;
    d.underruns = *underruns;
    d.playing = *playing == "yes";
    d.soundCacheKiB = number(figures, "sound-cache-kib").value_or(0);
    d.heapFreeKiB = number(figures, "heap-free-kib").value_or(0);
    // −1 tells an absent figure from a real one, while the two above become 0 and so subtract
    // nothing.
    d.residentKiB = number(figures, "resident-kib").value_or(-1);
    d.frames = number(figures, "frames");
    d.framesAtMs = number(figures, "frames-at-ms");
    if (const auto visuals = field(figures, "visuals")) d.visuals = *visuals == "yes";
    d.mode = std::string(field(figures, "mode").value_or(""));
    d.error = std::string(line.substr(errorAt + 7));
    return d;
}

std::vector<Diagnostics> readDiagnostics(const std::string& path) {
    std::ifstream in(path);
    std::vector<Diagnostics> lines;
    std::string line;
    while (std::getline(in, line)) {
        // A line cut off before its error field is skipped here and picked up by a later call once
        // it is complete.
        if (auto d = parseDiagnostics(line)) lines.push_back(std::move(*d));
    }
    return lines;
}

std::optional<ProcessFigures> processFigures(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream status(dir + "/status");
    ProcessFigures figures;
    std::string line;
    while (std::getline(status, line)) {
        // stoll skips the blanks after the label and stops before the unit.
        if (line.starts_with("VmRSS:")) figures.residentKiB = std::stoll(line.substr(6));
    }
    std::error_code error;
    int count = 0;
    // The error_code forms do not throw when the process ends during the walk; the error ends the
    // loop and is checked below.
    for (std::filesystem::directory_iterator it(dir + "/fd", error), end; !error && it != end; it.increment(error)) ++count;
    // Both figures or none: a process that is gone never yields a half-filled result.
    if (figures.residentKiB < 0 || error) return std::nullopt;
    figures.openDescriptors = count;
    return figures;
}

double rms(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    // Clamping lets the default SIZE_MAX mean "to the end"; an empty range then returns 0 before
    // the division by its length.
    to = std::min(to, samples.size());
    if (from >= to) return 0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

}  // namespace corvatune::testing
