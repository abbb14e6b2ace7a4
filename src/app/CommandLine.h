#pragma once

#include <charconv>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvatune {

/// What the program was asked to do, read from the whole command line by one parser
/// (QCommandLineParser) against one table of options, `CommandLine::options()`: every option
/// takes its value as the next word or after '=' (`--duration=30`), and `--` ends the options.
/// The help text is made from the same table. Plain value; parsing needs no application object.
/// Main thread.
struct CommandLine {
    enum class Entry {
        window, help, version, metrics, exportSound, headless, replay, traceFromPrometheus, listOutputs, invalid
    };

    /// One row of the table. A row whose `selects` is set chooses the entry; every other row is an
    /// option of the entry named by `of`.
    struct Option {
        std::string_view name;          ///< the long name, without dashes
        std::string_view valueName;     ///< empty for a flag
        std::string_view help;
        Entry of = Entry::window;       ///< the entry it belongs to (or selects)
        bool selects = false;
        bool required = false;          ///< shown without brackets in the synopsis
        std::string_view shortName{};   ///< one letter, or empty
        std::string_view positional{};  ///< an entry's word after its options, e.g. "FILE.wav"
        bool players = false;           ///< also taken by --headless and --metrics (listed once, with the window)
        Entry alsoOf = Entry::invalid;  ///< a second entry that takes the option, if any
    };

    Entry entry = Entry::window;
    std::string error;  ///< for `invalid`: one line saying what was wrong

    /// The entry's options that were given, by name, with their (last) value; a flag has "".
    std::map<std::string, std::string, std::less<>> values;
    std::vector<std::string> positional;

    bool has(std::string_view name) const { return values.find(name) != values.end(); }
    std::optional<std::string> value(std::string_view name) const;

    /// `args` are the program's arguments without its own name.
    static CommandLine parse(const std::vector<std::string>& args);
    static std::string usage();
    static std::span<const Option> options();
};

/// `text` read whole as a `Number` (an option's value); nothing when any of it is not one.
/// Pure function; any thread.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace corvatune
