/*
 * Checks that a trace survives being written and read back, and that a damaged one is refused with
 * an exact one-line message. The first tests send metrics, a header and settings changes through
 * the encoders and straight back through the decoders, then compare the result with what went in.
 * The reader tests start from one good header line and one good step line, damage them by text
 * edits and pass the joined lines to TraceReader::check through a string stream. The edits search
 * for exact text, so the sample lines, the edits and the expected messages have to change
 * together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "replay/TraceFormat.h"
#include "replay/TraceReader.h"

namespace corvatune {
namespace {

constexpr const char* kHeader =
    R"({"corvatune_trace": 1, "rootPC": 9, "scale": "Minor Pentatonic", "sensitivity": 1.5, "manualBPM": null, "idleFade": true, "muted": [], "kinds": ["performance", "efficiency"]})";
// Its length of 198 bytes fixes the column in the trailing text case: the added space is column
// 199 and the x is column 200.
constexpr const char* kStep =
    R"({"cpu": 0.5, "externalCPU": 0.25, "cores": [0.5, 0.75], "ramUsed": 0.4, "ramUsedGB": 6.1, "ramTotalGB": 16, "ramWiredGB": 1, "ramCompressedGB": 0, "swapUsedGB": 0, "pressure": 1, "memActivity": 0.1})";

// Values that a shortened number format would change: a sum that needs 17 significant digits, the
// largest double below 1, the smallest subnormal 5e-324, a negative zero, and figures that JSON
// has no number for.
SystemMetrics awkwardFigures() {
    SystemMetrics m;
    m.cpu = 0.1 + 0.2;  // not the double nearest 0.3
    m.externalCPU = std::nextafter(1.0, 0.0);
    m.cores = {1.0 / 3.0, 5e-324, 0.0, std::numeric_limits<double>::quiet_NaN()};
    m.ramUsed = 0.6499999999999999;
    m.ramUsedGB = 12345.678901234567;
    m.ramTotalGB = 31.25;
    m.ramWiredGB = 1e-17;
    m.ramCompressedGB = 2.5e10;
    m.swapUsedGB = -0.0;
    m.pressure = 4;
    m.memActivity = std::numeric_limits<double>::infinity();
    return m;
}

// A plain == would take -0.0 for 0.0 and would fail for two NaNs, so the sign is compared as well,
// and a NaN matches any other NaN whatever its payload.
bool sameBits(double a, double b) { return std::isnan(a) ? std::isnan(b) : (a == b && std::signbit(a) == std::signbit(b)); }

TEST(TraceFormat, FiguresReadBackToTheSameDoubles) {
    const SystemMetrics written = awkwardFigures();
    std::string error;
    const auto record = decodeTraceRecord(encodeTraceStep(written), error);
    ASSERT_TRUE(record) << error;
    const auto& read = std::get<SystemMetrics>(*record);
    ASSERT_EQ(read.cores.size(), written.cores.size());
    for (std::size_t i = 0; i < read.cores.size(); ++i) EXPECT_TRUE(sameBits(read.cores[i], written.cores[i])) << i;
    EXPECT_TRUE(sameBits(read.cpu, written.cpu));
    EXPECT_TRUE(sameBits(read.externalCPU, written.externalCPU));
    EXPECT_TRUE(sameBits(read.ramUsed, written.ramUsed));
    EXPECT_TRUE(sameBits(read.ramUsedGB, written.ramUsedGB));
    EXPECT_TRUE(sameBits(read.ramWiredGB, written.ramWiredGB));
    EXPECT_TRUE(sameBits(read.ramCompressedGB, written.ramCompressedGB));
    EXPECT_TRUE(sameBits(read.swapUsedGB, written.swapUsedGB));
    EXPECT_EQ(read.pressure, 4);
    // JSON has no infinity: a figure that is not finite comes back as not a number.
    EXPECT_TRUE(std::isnan(read.memActivity));
}

TEST(TraceFormat, HeaderAndChangesReadBack) {
    TraceHeader header;
    header.settings = MusicSettings{2, Scale::phrygian, 0.7000000000000001, 133.5, false, {Instrument::hat, Instrument::pad}};
    header.kinds = {CoreTopology::Kind::efficiency, CoreTopology::Kind::performance};
    std::string error;
    EXPECT_EQ(decodeTraceHeader(encodeTraceHeader(header), error), header) << error;

    // A manualBPM that is present but holds no value must stay distinct from one that is absent,
    // and an empty muted set must come back as a set; the comparison in the loop catches either
    // being dropped.
    const SettingsChange changes[] = {
        SettingsChange{.rootPC = 11},
        SettingsChange{.manualBPM = std::optional<double>()},  // back to following the load
        SettingsChange{.scale = Scale::dorian, .muted = std::set<Instrument>{}},
        SettingsChange::between(MusicSettings{}, header.settings),
    };
    for (const SettingsChange& change : changes) {
        const auto record = decodeTraceRecord(encodeTraceChange(change), error);
        ASSERT_TRUE(record) << encodeTraceChange(change) << ": " << error;
        EXPECT_EQ(std::get<SettingsChange>(*record), change) << encodeTraceChange(change);
    }
}

// Just the kinds are filled in here, so the other values come from the defaults of TraceHeader.
// Changing a default such as root 9 or sensitivity 1.5 changes the written line and fails this
// test.
TEST(TraceFormat, TheHeaderIsTheDocumentedLine) {
    TraceHeader header;
    header.kinds = {CoreTopology::Kind::performance, CoreTopology::Kind::efficiency};
    EXPECT_EQ(encodeTraceHeader(header), kHeader);
}

struct MalformedCase {
    const char* name;
    std::string trace;
    std::string expected;  // the whole error line
};

// Ends each part with a newline, the last one included, so a trace whose last line is unterminated
// has to add that line by hand.
std::string lines(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& part : parts) out += part + "\n";
    return out;
}

// Cuts from the comma before the field to the comma before the next key, or to the closing brace
// for the last field. The field must be present and not first, as a missing match makes erase
// throw. Its value must not contain a comma, space and quote in a row: the kinds list does, so
// that case uses replaced() instead.
std::string without(std::string line, const std::string& field) {
    const auto at = line.find(", \"" + field + "\"");
    const auto end = line.find(", \"", at + 3);
    return line.erase(at, (end == std::string::npos ? line.size() - 1 : end) - at);
}

// Changes the first match alone. If the text is not found, replace throws std::out_of_range, so an
// edit that no longer fits the sample line cannot pass unnoticed.
std::string replaced(std::string line, const std::string& from, const std::string& to) {
    return line.replace(line.find(from), from.size(), to);
}

TEST(TraceReader, RefusesAMalformedTraceAtItsLine) {
    const std::string header = kHeader;
    const std::string step = kStep;
    // Lines and columns count from 1, and columns count bytes. The cut-off object in the bad JSON
    // case has 12 bytes, so its end is reported at column 13; in the invalid UTF-8 case, byte 0xC3
    // is column 26 and the 0x28 that cannot continue it is column 27.
    const MalformedCase cases[] = {
        {"empty file", "", "line 1: the trace is empty"},
        {"bad JSON", lines({header, step, "{\"cpu\": 0.5,"}),
         "line 3: invalid JSON at column 13: syntax error while parsing object key - unexpected end of input; expected string literal"},
        {"not an object", lines({header, "[1, 2]"}), "line 2: a line must be a JSON object"},
        {"missing field", lines({header, step, without(step, "ramUsedGB")}), "line 3: missing field 'ramUsedGB'"},
        {"wrong type", lines({header, replaced(step, "\"cpu\": 0.5", "\"cpu\": \"high\"")}),
         "line 2: field 'cpu' must be a number"},
        {"core that is not a number", lines({header, replaced(step, "[0.5, 0.75]", "[0.5, true]")}),
         "line 2: field 'cores' must be a number"},
        {"fractional pressure", lines({header, replaced(step, "\"pressure\": 1", "\"pressure\": 1.5")}),
         "line 2: field 'pressure' must be a whole number from 0 to 1000"},
        {"unknown field", lines({header, replaced(step, "\"cpu\"", "\"gpu\": 1, \"cpu\"")}),
         "line 2: unknown field 'gpu'"},
        {"unknown version", lines({replaced(header, "\"corvatune_trace\": 1", "\"corvatune_trace\": 2"), step}),
         "line 1: unknown trace version 2 (this build reads version 1)"},
        {"no header", lines({step}), "line 1: not a trace header: missing field 'corvatune_trace'"},
        {"header without kinds", lines({replaced(header, R"(, "kinds": ["performance", "efficiency"])", "")}), "line 1: missing field 'kinds'"},
        {"unknown scale", lines({replaced(header, "Minor Pentatonic", "Blues")}), "line 1: unknown scale 'Blues'"},
        {"root out of range", lines({header, step, R"({"set": {"rootPC": 12}})"}),
         "line 3: field 'rootPC' must be a whole number from 0 to 11"},
        {"unknown instrument", lines({header, R"({"set": {"muted": ["cowbell"]}})"}),
         "line 2: unknown instrument 'cowbell'"},
        {"kinds cannot be set", lines({header, R"({"set": {"kinds": []}})"}), "line 2: unknown field 'kinds'"},
        {"empty change", lines({header, R"({"set": {}})"}), "line 2: field 'set' holds no setting"},
        {"second header", lines({header, step, header}), "line 3: a second trace header"},
        {"blank line", lines({header, step, "", step}), "line 3: empty line"},
        {"duplicate field", lines({header, replaced(step, "\"cpu\": 0.5", "\"cpu\": 0.5, \"cpu\": 0.6")}),
         "line 2: duplicate field 'cpu'"},
        {"leading zero", lines({header, replaced(step, "\"cpu\": 0.5", "\"cpu\": 05")}),
         "line 2: invalid JSON at column 10: syntax error while parsing object - unexpected number literal; expected '}'"},
        {"trailing text", lines({header, step + " x"}),
         "line 2: invalid JSON at column 200: syntax error while parsing value - invalid literal; expected end of input"},
        {"surrogate pair, read as one character", lines({header, R"({"set": {"scale": "\ud83d\ude00"}})"}),
         "line 2: unknown scale '\xF0\x9F\x98\x80'"},
        {"lone surrogate", lines({header, R"({"set": {"scale": "\ud83d"}})"}),
         "line 2: invalid JSON at column 26: syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF "
         "must be followed by U+DC00..U+DFFF"},
        {"invalid UTF-8", lines({header, "{\"set\": {\"scale\": \"Dorian\xC3\x28\"}}"}),
         "line 2: invalid JSON at column 27: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
        {"unterminated last line", header + "\n" + "{\"cpu\": 0.5",
         "line 2: invalid JSON at column 12: syntax error while parsing object - unexpected end of input; expected '}'"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.trace);
        EXPECT_EQ(TraceReader::check(in), c.expected) << c.name;
    }
}

TEST(TraceReader, AcceptsAWellFormedTraceWithoutATrailingNewline) {
    std::istringstream in(lines({kHeader, kStep, R"({"set": {"manualBPM": 120, "muted": ["kick"]}})"}) + kStep);
    EXPECT_EQ(TraceReader::check(in), "");
}

// The line is all blanks and ten bytes over the limit. Getting the length message rather than a
// JSON error shows that the limit is checked before the content. The expected text spells out
// kMaxLineBytes, so both change together.
TEST(TraceReader, RefusesAnOverlongLineWithoutReadingItWhole) {
    std::istringstream in(std::string(kHeader) + "\n" + std::string(TraceReader::kMaxLineBytes + 10, ' ') + "\n");
    EXPECT_EQ(TraceReader::check(in), "line 2: line longer than 1048576 bytes");
}

}  // namespace
}  // namespace corvatune
