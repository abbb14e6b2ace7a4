#pragma once

#include <cstdio>

namespace corvatune {

/// `corvatune --list-outputs`: one line per output of the sound server, its name (what `--output`
/// takes and the settings store), a tab and its description, and a tab and "default" on the
/// server's default. Without a sound server it says so in one line and returns 1. Main thread.
int runListOutputs(std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace corvatune
