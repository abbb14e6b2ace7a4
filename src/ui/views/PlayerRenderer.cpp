/*
 * Chooses GPU drawing only if CORVATUNE_RENDERER is exactly "gpu" and fellBack has not been
 * called; its reason is ignored.
 */
#include "ui/views/PlayerRenderer.h"

#include <cstdlib>
#include <cstring>

namespace corvatune::PlayerRenderer {
namespace {
bool fell = false;
}

bool gpuWanted() {
    const char* value = std::getenv("CORVATUNE_RENDERER");
    return !fell && value != nullptr && std::strcmp(value, "gpu") == 0;
}

void fellBack(const QString& /*reason*/) { fell = true; }

}  // namespace corvatune::PlayerRenderer
