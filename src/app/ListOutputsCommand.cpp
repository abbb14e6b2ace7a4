/*
 * Prints the sound server's outputs as tab-separated lines on `out`, or one explanation on `err`
 * when the query yields nothing.
 */
#include "app/ListOutputsCommand.h"

#include "platform/audio/SoundServerConnection.h"

namespace corvatune {

int runListOutputs(std::FILE* out, std::FILE* err) {
    const auto found = listSoundServerOutputs();
    if (!found) {
        std::fputs("corvatune: no sound server answers; the ALSA device plays and offers no choice of outputs\n", err);
        return 1;
    }
    for (const SoundServerOutput& output : found->outputs) {
        // The third column exists on the default output's line alone; other lines end after the
        // description.
        std::fprintf(out, "%s\t%s%s\n", output.name.c_str(), output.description.c_str(),
                     output.name == found->defaultName ? "\tdefault" : "");
    }
    return 0;
}

}  // namespace corvatune
