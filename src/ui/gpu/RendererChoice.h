#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvatune {

/// Who draws the window's moving layers and composes it: the GPU through OpenGL, or the CPU.
enum class Renderer : std::uint8_t { gpu, software };

/// "gpu" or "software", the words of `--renderer` and CORVATUNE_RENDERER.
std::string_view rendererName(Renderer renderer);
/// `text` as a renderer's word; nothing for any other text. Pure function; any thread.
std::optional<Renderer> parseRenderer(std::string_view text);

/// Whether an OpenGL renderer string (GL_RENDERER) names a rasteriser that runs on the CPU
/// (Mesa's llvmpipe, softpipe and swrast, and their kind): drawing through it costs more CPU
/// than the software path. Pure function; any thread.
bool isSoftwareRasterizer(std::string_view glRenderer);

/// What looking for OpenGL found.
struct OpenGlFound {
    enum class Outcome : std::uint8_t { context, noContext, noDisplay };
    Outcome outcome = Outcome::noContext;
    std::string renderer;  ///< GL_RENDERER of the context made, for `context`
};

/// The renderer of a run, and why it is that one.
struct RendererDecision {
    enum class Reason : std::uint8_t {
        notSettled,          ///< nothing has chosen yet (views built outside the program: tests, galleries)
        hardware,            ///< OpenGL on a GPU
        softwareRasterizer,  ///< OpenGL on the CPU
        noContext,           ///< no OpenGL context could be made
        noDisplay,           ///< no display to look for OpenGL on
        commandLine,         ///< forced by --renderer
        environment,         ///< forced by CORVATUNE_RENDERER
        fellBack,            ///< the GPU path failed while running
    };
    Renderer renderer = Renderer::software;
    Reason reason = Reason::notSettled;
    std::string openGlRenderer;  ///< GL_RENDERER when a context was made, else empty
    std::string failure;         ///< for `fellBack`: what failed

    /// "gpu (Mesa Intel(R) UHD Graphics 620)", "software (llvmpipe (LLVM 15.0.6, 256 bits))",
    /// "software (no OpenGL context could be made)", "gpu (llvmpipe …; forced by --renderer)".
    std::string describe() const;
};

/// The choice. An override from the command line wins over one from the environment (whose
/// unknown words are ignored); a forced `software` never calls `probe`, so a driver that
/// misbehaves can always be kept out. Otherwise the probe decides: a hardware renderer means
/// the GPU; a software rasteriser, no context or no display mean software, and so does a forced
/// `gpu` where no context can be made. Pure apart from `probe`; any thread.
RendererDecision decideRenderer(std::optional<Renderer> commandLine, std::string_view environment,
                                const std::function<OpenGlFound()>& probe);

/// The renderer of this run, for the rest of the program: the window's views ask it when they
/// build, and the GPU scene reports here when it cannot go on. Main thread only.
class RendererChoice {
public:
    /// Chooses from `commandLine`, CORVATUNE_RENDERER and a probe in this process. Needs a
    /// QGuiApplication; called once, before the window's views are built.
    static void settle(std::optional<Renderer> commandLine);
    /// Takes `decision` as this run's (settling again starts over, which tests use).
    static void settle(RendererDecision decision) { decision_ = std::move(decision); }

    /// Software until settled.
    static const RendererDecision& decision() { return decision_; }
    static Renderer current() { return decision_.renderer; }

    /// The GPU path cannot go on (`failure` says why: a context that could not be made or was
    /// lost): software from now to the end of the run. The first failure is the one kept.
    static void fellBack(std::string failure);

private:
    static inline RendererDecision decision_;
};

}  // namespace corvatune
