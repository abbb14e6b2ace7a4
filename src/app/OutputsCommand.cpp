/*
 * Both functions ask the sound server for its state afresh on each call; one prints its outputs as
 * a table, the other looks for a name among them.
 */
#include "app/OutputsCommand.h"

#include <algorithm>
#include <cstdio>

#include "platform/audio/SoundServer.h"

namespace corvatune {

int runListOutputs() {
    const std::optional<SoundServerState> server = querySoundServer();
    if (!server) {
        std::fputs("corvatune: no sound server answers; the sound goes to ALSA's default device\n", stderr);
        return 1;
    }
    std::size_t width = 0;
    // Names are padded to the longest, counted in bytes: with names of 4 and 9 bytes the shorter
    // gets 5 spaces, then the two that part the columns.
    for (const SoundServerOutput& output : server->outputs) width = std::max(width, output.name.size());
    for (const SoundServerOutput& output : server->outputs) {
        std::printf("%-*s  %s%s\n", static_cast<int>(width), output.name.c_str(), output.description.c_str(),
                    output.name == server->defaultOutput ? " (default)" : "");
    }
    return 0;
}

std::optional<std::string> checkOutputName(const std::string& name) {
    const std::optional<SoundServerState> server = querySoundServer();
    if (!server) return "no sound server answers, so there is no output '" + name + "' to play on";
    // The match is exact, case included, against the names the listing prints.
    const bool known = std::any_of(server->outputs.begin(), server->outputs.end(),
                                   [&](const SoundServerOutput& output) { return output.name == name; });
    if (known) return std::nullopt;
    return "the sound server has no output '" + name + "' (see corvatune --list-outputs)";
}

}  // namespace corvatune
