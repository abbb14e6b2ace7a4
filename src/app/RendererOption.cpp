/*
 * Turns the --renderer option into a forced renderer, works out which renderer a window would get,
 * and formats that decision as text or JSON.
 */
#include "app/RendererOption.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "app/DisplayAvailable.h"
#include "ui/gpu/OpenGlProbe.h"

namespace corvatune {

std::optional<Renderer> parseRendererOption(const CommandLine& command, std::string& error) {
    const auto value = command.value("renderer");
    if (!value) return std::nullopt;
    const std::optional<Renderer> renderer = parseRenderer(*value);
    if (!renderer) error = "--renderer needs gpu or software, not '" + *value + "'";
    return renderer;
}

RendererDecision rendererTheWindowWouldUse(std::optional<Renderer> commandLine) {
    const char* environment = std::getenv("CORVATUNE_RENDERER");
    // An unset variable counts as an empty one, as getenv gives null for it. The probe is passed
    // as a function, so it runs only if decideRenderer calls it.
    return decideRenderer(commandLine, environment != nullptr ? environment : "", [] {
        return displayAvailable() ? probeOpenGlApart() : OpenGlFound{OpenGlFound::Outcome::noDisplay, ""};
    });
}

std::string formatRendererText(const RendererDecision& decision) { return "Renderer: " + decision.describe() + "\n"; }

std::string formatRendererJson(const RendererDecision& decision) {
    nlohmann::ordered_json object{{"renderer", rendererName(decision.renderer)}, {"openGLRenderer", nullptr}};
    if (!decision.openGlRenderer.empty()) object["openGLRenderer"] = decision.openGlRenderer;
    // The default handler throws on text that is not valid UTF-8; this one puts in the replacement
    // character, so an odd driver name still gives a line.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace corvatune
