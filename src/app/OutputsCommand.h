#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvatune {

/// `corvatune --list-outputs`: prints the sound server's outputs, one a line, the name (what
/// --output takes) then the description, the default marked. Returns the exit status (1 when no
/// sound server answers, 2 for arguments it does not take).
int runListOutputs(const std::vector<std::string>& arguments);

/// Why `--output NAME` cannot be honoured (no server, no such output), or nothing when it can.
std::optional<std::string> checkOutputName(const std::string& name);

}  // namespace corvatune
