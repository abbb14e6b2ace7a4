#pragma once

#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "ui/gpu/RendererChoice.h"

namespace corvatune {

/// `--renderer gpu|software`, taken by the window and by `--metrics`: which renderer the window
/// uses instead of the one its OpenGL driver points to. Main thread only.

/// The renderer the command line forces, nothing without `--renderer`; on a bad value returns
/// nothing and sets `error`.
std::optional<Renderer> parseRendererOption(const CommandLine& command, std::string& error);

/// The renderer the window would choose on this machine, as the window chooses it but with the
/// probe in a child process, and no probe at all without a display. Call it before the
/// command starts any thread (see `probeOpenGlApart`).
RendererDecision rendererTheWindowWouldUse(std::optional<Renderer> commandLine);

/// "Renderer: software (llvmpipe (LLVM 15.0.6, 256 bits))" and a line end.
std::string formatRendererText(const RendererDecision& decision);
/// {"renderer":"software","openGLRenderer":"llvmpipe (LLVM 15.0.6, 256 bits)"} on one line;
/// openGLRenderer is null when no context was made.
std::string formatRendererJson(const RendererDecision& decision);

}  // namespace corvatune
