#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvatune {

/// What the program was asked to do. Entries that take options parse them themselves, from
/// `arguments` (everything after the entry's own flag).
struct CommandLine {
    enum class Entry { window, help, version, metrics, exportSound, headless, replay, listOutputs, invalid };

    Entry entry = Entry::window;
    std::vector<std::string> arguments;
    std::string error;  ///< for `invalid`: one line saying what was wrong
    /// For `window`: `--output NAME`, the sound server's output to play on this run.
    std::optional<std::string> output;

    static CommandLine parse(const std::vector<std::string>& args);
    static std::string usage();
};

}  // namespace corvatune
