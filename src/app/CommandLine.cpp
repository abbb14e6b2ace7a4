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
    } else if (first == "--metrics") {
        result.entry = Entry::metrics;
    } else if (first == "--export-sound") {
        result.entry = Entry::exportSound;
    } else if (first == "--headless") {
        result.entry = Entry::headless;
    } else if (first == "--replay") {
        result.entry = Entry::replay;
    } else if (first == "--list-outputs") {
        result.entry = Entry::listOutputs;
    } else if (first == "--output") {
        // The window's only option: a name, then nothing.
        if (result.arguments.size() != 1 || result.arguments.front().empty()) {
            result.entry = Entry::invalid;
            result.error = result.arguments.empty() || result.arguments.front().empty()
                               ? "--output needs a value"
                               : "--output NAME takes nothing after it (for --headless, put it after --headless)";
        } else {
            result.output = result.arguments.front();
            result.arguments.clear();
        }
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
           "  --headless [--duration S] [--record FILE] [--capture TRACE.jsonl]\n"
           "             [--stress off|medium|max [--stress-from S] [--stress-for S]] [--output NAME]\n"
           "                play without a window, with a status line per bar; --record also writes\n"
           "                the output to a WAV file (with no audio output it records to a file anyway);\n"
           "                --capture writes the figures and settings of every step to a trace;\n"
           "                --stress runs the built-in stress test, from S seconds in, for S seconds\n"
           "  --replay TRACE.jsonl --out MIX.wav [--hits HITS.jsonl]\n"
           "                play a captured trace again, faster than real time, into a WAV file;\n"
           "                --hits also lists every scheduled hit\n"
           "  --output NAME open the player window playing on the sound server's output NAME\n"
           "  --list-outputs\n"
           "                list the sound server's outputs (names for --output) and exit\n"
           "  --help        show this help and exit\n"
           "  --metrics [--json] [--count N] [--interval S]\n"
           "                print the live system figures the music is made from (every 0.5 s until\n"
           "                Ctrl+C by default) and which cores play which key\n"
           "  --version     show the version and exit\n"
           "  --export-sound KEY FILE.wav\n"
           "                write one synthesised sound as a 32-bit float WAV; KEY is kick, snare,\n"
           "                clap, hat1, hat2, ohat, lead-69, bass-36-50 or pad-57.60.64-7 and the like\n";
}

}  // namespace corvatune
