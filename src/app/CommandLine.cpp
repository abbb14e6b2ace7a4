#include "app/CommandLine.h"

namespace corvatune {

CommandLine CommandLine::parse(const std::vector<std::string>& args) {
    CommandLine result;
    if (args.empty()) return result;
    const std::string& first = args.front();
    result.arguments.assign(args.begin() + 1, args.end());
    if (first == "--help" || first == "-h") {
        result.entry = Entry::help;
    } else if (first == "--version") {
        result.entry = Entry::version;
    } else {
        result.entry = Entry::invalid;
        result.error = "unknown option '" + first + "' (see corvatune --help)";
    }
    return result;
}

std::string CommandLine::usage() {
    return "Usage: corvatune [OPTION]\n"
           "Turns your computer's live activity into a generative beat.\n"
           "\n"
           "  (no option)   open the player window\n"
           "  --help        show this help and exit\n"
           "  --version     show the version and exit\n";
}

}  // namespace corvatune
