/*
 * Reads the command line and writes the help from one table, kOptions. parse() registers the table
 * with QCommandLineParser, lets help and version win, takes the first selecting option as the
 * entry, refuses unknown, unreadable and foreign options in that order, and last collects the
 * values and loose words. A refusal is an ordinary result whose entry is invalid and whose error
 * holds the message; nothing is printed here. Row order matters, because lookups return the first
 * match and the help follows the table.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>

namespace corvatune {
namespace {

using Entry = CommandLine::Entry;
using Option = CommandLine::Option;

// Every option of every entry, in the order the help lists them. An entry's row comes first,
// its options after it. A row added here is parsed, checked and listed in the help.
constexpr Option kOptions[] = {
    // The fleet source: taken by the window, --headless and --metrics.
    {"prometheus", "URL", "make the music from the machines a Prometheus server watches (also with --headless and "
                          "--metrics)", Entry::window, false, false, "", "", true},
    {"prometheus-interval", "S", "seconds between its polls (2 by default)", Entry::window, false, false, "", "", true},
    {"prometheus-match", "SELECTOR", "the series to read ({job=\"node\"} by default)", Entry::window, false, false, "", "", true},
    {"prometheus-group", "LABEL", "above 64 machines, one voice per value of this label", Entry::window, false, false, "", "",
     true},
    {"prometheus-token-file", "FILE", "send the token in FILE as a bearer token", Entry::window, false, false, "", "", true},
    {"output", "NAME", "play on this output of the sound server (see --list-outputs; also with --headless)",
     Entry::window, false, false, "", "", false, Entry::headless},
    {"headless", "", "play without a window, with a status line per bar; with no audio output it records to a "
                     "file anyway", Entry::headless, true},
    {"duration", "S", "stop after S seconds (else on Ctrl+C)", Entry::headless},
    {"record", "FILE", "also write the output to a sound file in the format its extension names: .wav (32-bit "
                       "float), .flac (24-bit), .ogg (Vorbis), .opus or .mp3", Entry::headless},
    {"capture", "TRACE.jsonl", "write the figures and settings of every step to a trace", Entry::headless},
    {"stress", "off|medium|max", "run the built-in stress test at that level", Entry::headless},
    {"stress-from", "S", "start the stress test S seconds in", Entry::headless},
    {"stress-for", "S", "run the stress test for S seconds (else to the end)", Entry::headless},
    {"replay", "TRACE.jsonl", "play a captured trace again, faster than real time, into a sound file",
     Entry::replay, true},
    {"out", "MIX.wav", "the sound file to write, as --record names its format (needed unless --midi is given)",
     Entry::replay},
    {"hits", "HITS.jsonl", "also list every scheduled hit (with --headless, at seconds of the system's monotonic "
                           "clock)", Entry::replay, false, false, "", "", false, Entry::headless},
    {"midi", "SONG.mid", "also write every hit as a Standard MIDI File (as it plays, with --headless)",
     Entry::replay, false, false, "", "", false, Entry::headless},
    {"midi-out", "", "play every hit live on the JACK MIDI port corvatune:out",
     Entry::headless, false, false, "", "", false, Entry::window},
    {"metrics", "", "print the live system figures the music is made from, which cores play which key and which "
                    "renderer the window would use",
     Entry::metrics, true},
    {"json", "", "one JSON object per sample instead of text, after one that names the renderer", Entry::metrics},
    {"count", "N", "stop after N samples (else on Ctrl+C)", Entry::metrics},
    {"interval", "S", "seconds between samples, 0.05 to 3600 (0.5 by default)", Entry::metrics},
    {"renderer", "gpu|software", "draw the window on the GPU (OpenGL) or on the CPU instead of as the OpenGL driver "
                                 "suggests (also with --metrics)", Entry::window, false, false, "", "", false, Entry::metrics},
    {"export-sound", "KEY", "write one synthesised sound to a file in the format its extension names, as --record "
                            "does; KEY is kick, snare, clap, hat1, "
                            "hat2, ohat, lead-69, bass-36-50 or pad-57.60.64-7 and the like",
     Entry::exportSound, true, false, "", "FILE.wav"},
    {"trace-from-prometheus", "URL", "write a trace of a fleet's past from a Prometheus server, which --replay "
                                     "renders", Entry::traceFromPrometheus, true},
    {"from", "TIME", "the first instant: RFC 3339 or a Unix time", Entry::traceFromPrometheus, false, true},
    {"to", "TIME", "the last instant", Entry::traceFromPrometheus, false, true},
    {"out", "TRACE.jsonl", "the trace file to write", Entry::traceFromPrometheus, false, true},
    {"steps", "N", "instants evenly spaced over the time, one step each (1,024 by default)", Entry::traceFromPrometheus},
    {"prometheus-match", "SELECTOR", "the series to read ({job=\"node\"} by default)", Entry::traceFromPrometheus},
    {"prometheus-group", "LABEL", "above 64 machines, one voice per value of this label", Entry::traceFromPrometheus},
    {"prometheus-token-file", "FILE", "send the token in FILE as a bearer token", Entry::traceFromPrometheus},
    {"list-outputs", "", "print the sound server's outputs: the names --output takes, and what they are",
     Entry::listOutputs, true},
    {"help", "", "show this help and exit", Entry::help, true, false, "h"},
    {"version", "", "show the version and exit", Entry::version, true},
};

// What an entry says it needs when its own value or word is missing.
std::string_view needs(Entry entry) {
    // Only entries with a value or word of their own get here. One added to the table needs its
    // own text, or it is said to need a trace file.
    if (entry == Entry::traceFromPrometheus) return "a server address";
    return entry == Entry::exportSound ? "a sound key and a file" : "a trace file";
}

// A view need not end in a NUL, so its length is passed along.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A name can have several rows: `out` has one for replay and one for traceFromPrometheus, and this
// returns replay's. Where the entry is known, the form below that takes it picks the right row.
const Option* find(const QString& name) {
    for (const Option& option : kOptions) {
        // Without the check for an empty short name, an empty `name` would match the first row
        // that has none.
        if (name == qs(option.name) || (!option.shortName.empty() && name == qs(option.shortName))) return &option;
    }
    return nullptr;
}

// The row of `name` that `entry` takes, else the first row of that name: an option may be
// listed once for each entry that takes it.
bool isPlayer(Entry entry) { return entry == Entry::window || entry == Entry::headless || entry == Entry::metrics; }

// Whether a row's option is given to `entry` (the entry's own row aside).
bool givenTo(const Option& option, Entry entry) {
    // `--prometheus` belongs to the window but has `players` set, so headless and metrics accept
    // it while replay does not. Rows without a second entry hold `invalid` in alsoOf, which
    // parse() never chooses, so they match nothing by accident.
    return option.of == entry || option.alsoOf == entry || (option.players && isPlayer(entry));
}

// For `out` and traceFromPrometheus this passes over replay's row and returns the required one.
// When the entry takes no row of that name, the fallback still returns one, so a non-null result
// does not mean the option is allowed: mismatchedOption() checks givenTo() again and uses the row
// to name the option.
const Option* find(const QString& name, Entry entry) {
    for (const Option& option : kOptions) {
        if (name == qs(option.name) && givenTo(option, entry)) return &option;
    }
    return find(name);
}

// One letter gets one dash, anything longer two: "h" becomes "-h", "json" becomes "--json".
std::string dashed(std::string_view name) { return (name.size() == 1 ? "-" : "--") + std::string(name); }

std::string withValue(const Option& option) {
    std::string text = dashed(option.name);
    if (!option.valueName.empty()) text.append(" ").append(option.valueName);
    return text;
}

// The entry's row.
const Option& entryRow(Entry entry) {
    for (const Option& option : kOptions) {
        if (option.selects && option.of == entry) return option;
    }
    // The window has no selecting row and would end up here with an unrelated one. parse() asks
    // only for help and version, which both have theirs.
    return kOptions[0];
}

// Whether `option` is one of the options `entry` lists: the fleet's options are listed with the window.
bool takenBy(const Option& option, Entry entry) {
    // Narrower than givenTo(): it ignores `players`, so the lists made from it leave
    // `--prometheus` out for headless although headless accepts it.
    return !option.selects && (option.of == entry || option.alsoOf == entry);
}

// "--duration S, --record FILE, …": the options an entry takes.
std::string takes(Entry entry) {
    std::string text;
    for (const Option& option : kOptions) {
        if (!takenBy(option, entry)) continue;
        text += (text.empty() ? "" : ", ") + withValue(option);
    }
    return text;
}

// "--replay TRACE.jsonl --out MIX.wav [--hits HITS.jsonl]", as separate words for wrapping.
std::vector<std::string> synopsis(const Option& row) {
    // Each element holds an option together with its value name, so wrapping cannot part "--out"
    // from "MIX.wav".
    std::vector<std::string> words = {withValue(row)};
    for (const Option& option : kOptions) {
        if (!takenBy(option, row.of)) continue;
        // `required` decides only the brackets here. Parsing does not refuse a line that lacks
        // such an option, so the code that runs the entry has to expect its absence.
        words.push_back(option.required ? withValue(option) : std::string("[").append(withValue(option)).append("]"));
    }
    if (!row.positional.empty()) words.emplace_back(row.positional);
    return words;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// Fills lines of at most `width` columns with `words`, the first after `first`, the others after
// `indent` spaces.
std::string wrapped(const std::vector<std::string>& words, const std::string& first, std::size_t indent) {
    constexpr std::size_t width = 100;
    std::string text = first;
    std::size_t column = first.size();
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The space before the word counts: at column 90 a word of 9 makes exactly 100 and stays,
        // one of 10 moves to the next line. The first word is never moved, even when it is too
        // long, since a break there would leave `first` alone on its line.
        if (i > 0 && column + 1 + words[i].size() > width) {
            text.append("\n").append(indent, ' ');
            column = indent;
        } else if (i > 0) {
            text += ' ';
            ++column;
        }
        text += words[i];
        column += words[i].size();
    }
    return text + "\n";
}

std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        // After the last word find() returns npos; clamping it to the size ends the word there,
        // and the step past it ends the loop. Repeated spaces give an empty range, which is
        // skipped.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) words.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

CommandLine refuse(std::string message) {
    CommandLine result;
    result.entry = Entry::invalid;
    result.error = std::move(message);
    return result;
}

// A word the entry (or, without one, the program) does not take.
CommandLine notTaken(const Option* entry, const std::string& word) {
    // Without an entry this text also covers loose words and options that exist but belong
    // elsewhere, such as `--out` given alone.
    if (entry == nullptr) return refuse("unknown option '" + word + "' (see corvatune --help)");
    const std::string options = takes(entry->of);
    return refuse(dashed(entry->name) + " does not take '" + word + "' (" +
                  (options.empty() ? std::string("it takes no options") : "it takes " + options) + ")");
}

// An ordinary option gets a short message. An entry's row adds its whole synopsis, so a bare
// `--replay` is answered with what it needs and "corvatune --replay TRACE.jsonl [--out MIX.wav]"
// and so on.
CommandLine needsItsValue(const Option& row) {
    if (!row.selects) return refuse(dashed(row.name) + " needs a value");
    return refuse(dashed(row.name) + " needs " + std::string(needs(row.of)) + " (corvatune " + joined(synopsis(row)) + ")");
}

// QCommandLineParser refused the line without naming an unknown option: a flag was given a value
// ("--json=1"), or the last option has none.
CommandLine explainParseFailure(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        // Words after "--" are positional, so an '=' in them says nothing about options.
        if (arg == "--") break;
        const auto equals = arg.find('=');
        if (!arg.starts_with("--") || equals == std::string::npos) continue;
        // For "--json=1" the '=' is at 6, so the 4 characters from 2 on give "json". Its row has
        // no value name, which makes the given value the mistake.
        const Option* option = find(qs(std::string_view(arg).substr(2, equals - 2)));
        if (option != nullptr && option->valueName.empty()) return refuse(dashed(option->name) + " does not take a value");
    }
    const std::string last = args.empty() ? std::string() : args.back();
    // "--count" loses its dashes and is found as "count", which then needs a value. A last word
    // that is empty or only dashes is clamped to an empty name, matches no row and gets the
    // general message.
    const Option* option = find(qs(std::string_view(last).substr(std::min(last.find_first_not_of('-'), last.size()))));
    return option != nullptr ? needsItsValue(*option) : refuse("cannot read the command line (see corvatune --help)");
}

}  // namespace

// A flag that was given yields an empty string and an absent option yields nothing, so test the
// optional and not its text.
std::optional<std::string> CommandLine::value(std::string_view name) const {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

std::span<const CommandLine::Option> CommandLine::options() { return kOptions; }

namespace {

// Whether the words parsed; what they named is in `parser` either way.
bool parseInto(QCommandLineParser& parser, const std::vector<std::string>& args) {
    QStringList added;
    for (const Option& option : kOptions) {
        // A name with several rows is registered once, with the first row's help and value name.
        // Rows that share a name must therefore agree on whether they take a value, because the
        // parser sees only the first.
        if (added.contains(qs(option.name))) continue;
        added << qs(option.name);
        QStringList names;
        if (!option.shortName.empty()) names << qs(option.shortName);
        names << qs(option.name);
        parser.addOption(QCommandLineOption(names, qs(option.help), qs(option.valueName)));
    }
    // The parser skips the first word as the program's name, and `args` comes without one.
    QStringList line{QStringLiteral("corvatune")};
    for (const std::string& arg : args) line << QString::fromStdString(arg);
    return parser.parse(line);
}

// The first entry named, or none (the window).
const Option* namedEntry(const QCommandLineParser& parser) {
    // The names come in the order they were typed, so the first entry on the line decides and
    // mismatchedOption() refuses a later one.
    for (const QString& name : parser.optionNames()) {
        const Option* option = find(name);
        if (option != nullptr && option->selects) return option;
    }
    return nullptr;
}

// A refusal when an option belongs to another entry, or is a second entry.
std::optional<CommandLine> mismatchedOption(const QCommandLineParser& parser, const Option* entry, Entry chosen) {
    for (const QString& name : parser.optionNames()) {
        const Option* option = find(name, chosen);
        // Both pointers lead into kOptions, so comparing them is enough to recognise the entry's
        // own row, also when it is typed twice.
        if (option == nullptr || option == entry) continue;
        // `--headless --metrics` fails on the first test, as metrics is an entry itself; `--replay
        // T --count 3` fails on the second, as count belongs to metrics.
        if (option->selects || !givenTo(*option, chosen)) return notTaken(entry, dashed(option->name));
    }
    return std::nullopt;
}

CommandLine withValues(const QCommandLineParser& parser, const Option* entry, Entry chosen) {
    CommandLine result;
    result.entry = chosen;
    // Walks the table and not the typed line, so `values` can hold only options the chosen entry
    // takes, under their long names.
    for (const Option& option : kOptions) {
        const QString name = qs(option.name);
        if (!givenTo(option, chosen) || !parser.isSet(name)) continue;
        const std::string value = parser.value(name).toStdString();
        // An entry's own value may be anything but another option: its words get checked later,
        // with a message that says what they may be.
        const bool missing = option.selects ? value.starts_with("--") : value.empty();
        // The parser takes the next word as a value whatever it looks like: in `--replay --out
        // MIX.wav` the value of replay is "--out", which is caught here. For an ordinary option,
        // `--duration=` is caught as empty.
        if (!option.valueName.empty() && missing) return needsItsValue(option);
        result.values.emplace(option.name, value);
    }
    for (const QString& word : parser.positionalArguments()) result.positional.push_back(word.toStdString());
    // At most one loose word is wanted, and only by an entry whose row names one, such as the file
    // of `--export-sound`.
    const std::size_t wanted = entry != nullptr && !entry->positional.empty() ? 1 : 0;
    // Too many words are answered like too few, with the synopsis that shows the single one
    // expected.
    if (wanted == 1 && result.positional.size() != 1) return needsItsValue(*entry);
    if (result.positional.size() > wanted) return notTaken(entry, result.positional[wanted]);
    return result;
}

}  // namespace

CommandLine CommandLine::parse(const std::vector<std::string>& args) {
    QCommandLineParser parser;
    // A failure is not refused at once: the parser still knows the options it recognised, and both
    // the help check and the error messages below use them.
    const bool parsed = parseInto(parser, args);
    // Help and version win wherever they stand and ignore everything else.
    for (const Entry plain : {Entry::help, Entry::version}) {
        if (parser.isSet(qs(entryRow(plain).name))) {
            CommandLine result;
            result.entry = plain;
            return result;
        }
    }
    const Option* entry = namedEntry(parser);
    // Must come before the check of `parsed`: an unknown option makes the parse fail too, and
    // explainParseFailure() assumes there was none. Only the first unknown name is reported.
    if (!parser.unknownOptionNames().isEmpty()) return notTaken(entry, dashed(parser.unknownOptionNames().front().toStdString()));
    if (!parsed) return explainParseFailure(args);
    const Entry chosen = entry != nullptr ? entry->of : Entry::window;
    if (std::optional<CommandLine> refused = mismatchedOption(parser, entry, chosen)) return *refused;
    return withValues(parser, entry, chosen);
}

namespace {

// The help's lines for the options `entry` takes, under its own line.
std::string optionLines(Entry entry) {
    std::string text;
    for (const Option& option : kOptions) {
        if (!takenBy(option, entry)) continue;
        std::string head = "      " + withValue(option);
        // Pads to column 30, or leaves two spaces after a longer head. "--duration S" ends at 18
        // and is filled up to 30; "--prometheus-token-file FILE" ends at 34, so its help starts at
        // 36 while its further lines still start at 30.
        head.resize(std::max<std::size_t>(head.size() + 2, 30), ' ');
        text += wrapped(wordsOf(option.help), head, 30);
    }
    return text;
}

}  // namespace

std::string CommandLine::usage() {
    // The window has no selecting row for the loop below to find, so its line is written out here,
    // followed by its options.
    std::string text =
        "Usage: corvatune [OPTION]...\n"
        "Turns your computer's live activity into a generative beat.\n"
        "\n"
        "  (no option)   open the player window\n" +
        optionLines(Entry::window);
    for (const Option& row : kOptions) {
        if (!row.selects) continue;
        std::vector<std::string> words = synopsis(row);
        // Both names go into one word, so a line break cannot fall between "-h," and "--help".
        if (!row.shortName.empty()) words.front() = dashed(row.shortName) + ", " + words.front();
        const std::string line = "  " + joined(words);
        // "  -h, --help" has 12 characters and leaves room for two spaces before column 16. "
        // --list-outputs" already has 16, so its help goes on the next line.
        if (line.size() + 2 <= 16) {  // a short entry keeps its help on its own line
            text += wrapped(wordsOf(row.help), line + std::string(16 - line.size(), ' '), 16);
        } else {
            // Further synopsis lines start at column 13, short of the help's 16, so the two can be
            // told apart.
            text += wrapped(words, "  ", 13);
            text += wrapped(wordsOf(row.help), std::string(16, ' '), 16);
        }
        text += optionLines(row.of);
    }
    return text +
           "\n"
           "An option takes its value as the next word or after '=' (--duration=30); '--' ends the options.\n";
}

}  // namespace corvatune
