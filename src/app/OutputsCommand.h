#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvatune {

/// `corvatune --list-outputs`: prints the sound server's outputs, one a line, the name (what
/// --output takes) then the description, the default marked. Returns the exit status (1 when no
/// sound server answers).
int runListOutputs();

/// Why `--output NAME` cannot be honoured (no server, no such output), or nothing when it can.
std::optional<std::string> checkOutputName(const std::string& name);

}  // namespace corvatune
