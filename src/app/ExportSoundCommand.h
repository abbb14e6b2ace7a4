#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace corvatune {

/// `corvatune --export-sound KEY FILE.wav`: renders the sound named by its cache key (see SoundKey)
/// and writes it at 44,100 Hz with the sound's own channel count, in the format the file's extension
/// names (see SoundFormat.h). Returns the exit status: 0 when written, 2 for a wrong command line,
/// key or extension (nothing is written), 1 when the file cannot be written (nothing is
/// left behind). Prints one line to `out` on success, one line to `err` on failure.
/// Main thread.
int runExportSound(const CommandLine& command, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace corvatune
