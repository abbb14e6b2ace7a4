/*
 * Decides whether a run draws on the GPU or in software and keeps that decision with its reason.
 * The choice goes through the overrides first and probes OpenGL only if software is not forced; a
 * later failure of the GPU path can still turn the stored decision to software. The decision can
 * also be put into words, with the renderer string and the reason side by side.
 */
#include "ui/gpu/RendererChoice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "ui/gpu/OpenGlProbe.h"

namespace corvatune {
namespace {

using Reason = RendererDecision::Reason;

// Renderer strings of rasterisers that run on the CPU, in lower case: Mesa's three, the older
// "Software Rasterizer" of swrast, and the software renderers other drivers name so.
constexpr std::array<std::string_view, 6> kSoftwareNames{
    "llvmpipe", "softpipe", "swrast", "software rasterizer", "software renderer", "basic render driver"};

// The character is taken as unsigned because tolower is undefined for negative values other than
// EOF, which bytes above 127 would be where char is signed.
std::string lowered(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

// The words for why it is not simply what the probe found; empty when it is.
std::string why(const RendererDecision& decision) {
    switch (decision.reason) {
        case Reason::notSettled:
            return "not chosen yet";
        case Reason::hardware:
        case Reason::softwareRasterizer:
            return "";
        case Reason::noContext:
            return "no OpenGL context could be made";
        case Reason::noDisplay:
            return "no display to look for OpenGL on";
        case Reason::commandLine:
            return "forced by --renderer";
        case Reason::environment:
            return "forced by CORVATUNE_RENDERER";
        case Reason::fellBack:
            return "fell back from gpu: " + decision.failure;
    }
    return "";
}

}  // namespace

std::string_view rendererName(Renderer renderer) { return renderer == Renderer::gpu ? "gpu" : "software"; }

std::optional<Renderer> parseRenderer(std::string_view text) {
    // Compares with the names that rendererName gives, so the words read and the words written
    // cannot drift apart. The match is exact: "GPU" or an empty text gives nothing.
    for (const Renderer renderer : {Renderer::gpu, Renderer::software}) {
        if (text == rendererName(renderer)) return renderer;
    }
    return std::nullopt;
}

bool isSoftwareRasterizer(std::string_view glRenderer) {
    const std::string lower = lowered(glRenderer);
    // Looks for the name anywhere in the string, since drivers add details: "llvmpipe (LLVM
    // 15.0.6, 256 bits)" matches "llvmpipe".
    return std::any_of(kSoftwareNames.begin(), kSoftwareNames.end(),
                       [&lower](std::string_view name) { return lower.find(name) != std::string::npos; });
}

std::string RendererDecision::describe() const {
    const std::string reason = why(*this);
    // The separator appears only between two non-empty parts, so a plain hardware choice reads
    // "gpu (name)" with nothing trailing.
    const std::string separator = !openGlRenderer.empty() && !reason.empty() ? "; " : "";
    return std::string(rendererName(renderer)) + " (" + openGlRenderer + separator + reason + ")";
}

RendererDecision decideRenderer(std::optional<Renderer> commandLine, std::string_view environment,
                                const std::function<OpenGlFound()>& probe) {
    // With gpu on the command line and software in the environment, gpu is forced and the
    // environment is not even parsed.
    const std::optional<Renderer> forced = commandLine ? commandLine : parseRenderer(environment);
    // Means something only when a renderer is forced; it is read nowhere else below.
    const Reason forcedBy = commandLine ? Reason::commandLine : Reason::environment;
    if (forced == Renderer::software) return {Renderer::software, forcedBy, "", ""};
    const OpenGlFound found = probe();
    // Comes before the forced gpu is honoured, so forcing it cannot select a GPU path that has no
    // context.
    if (found.outcome != OpenGlFound::Outcome::context) {
        const bool display = found.outcome != OpenGlFound::Outcome::noDisplay;
        return {Renderer::software, display ? Reason::noContext : Reason::noDisplay, "", ""};
    }
    // Precedes the rasteriser check, so a forced gpu stays gpu even on llvmpipe.
    if (forced) return {Renderer::gpu, forcedBy, found.renderer, ""};
    if (isSoftwareRasterizer(found.renderer)) return {Renderer::software, Reason::softwareRasterizer, found.renderer, ""};
    return {Renderer::gpu, Reason::hardware, found.renderer, ""};
}

void RendererChoice::settle(std::optional<Renderer> commandLine) {
    const char* environment = std::getenv("CORVATUNE_RENDERER");
    // An unset variable becomes an empty text, since a string_view must not be built from a null
    // pointer.
    settle(decideRenderer(commandLine, environment != nullptr ? environment : "", probeOpenGl));
}

void RendererChoice::fellBack(std::string failure) {
    // After the first fallback the renderer is software, so later reports stop here and leave the
    // first failure in place. The OpenGL renderer's name is kept and still shows in the
    // description.
    if (decision_.renderer != Renderer::gpu) return;
    decision_.renderer = Renderer::software;
    decision_.reason = Reason::fellBack;
    decision_.failure = std::move(failure);
}

}  // namespace corvatune
