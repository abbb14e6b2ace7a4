#pragma once

#include <string>
#include <vector>

namespace corvatune {

/// What the program was asked to do. Entries that take options parse them themselves, from
/// `arguments` (everything after the entry's own flag).
struct CommandLine {
    enum class Entry { window, help, version, metrics, exportSound, headless, replay, invalid };

    Entry entry = Entry::window;
    std::vector<std::string> arguments;
    std::string error;  ///< for `invalid`: one line saying what was wrong

    static CommandLine parse(const std::vector<std::string>& args);
    static std::string usage();
};

}  // namespace corvatune
