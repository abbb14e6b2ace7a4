/*
 * Reads three environment variables to tell whether a window could be opened, counting a variable
 * set to nothing as unset.
 */
#include "app/DisplayAvailable.h"

#include <cstdlib>

namespace corvatune {
namespace {

bool envSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool displayAvailable() {
    if (envSet("QT_QPA_PLATFORM")) return true;
    return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY");
}

}  // namespace corvatune
