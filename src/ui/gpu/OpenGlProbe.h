#pragma once

#include "ui/gpu/RendererChoice.h"

namespace corvatune {

/// Makes an OpenGL context with the default surface format on an offscreen surface and reads
/// its GL_RENDERER; `noContext` when the platform cannot make one. Qt's warnings about that are
/// kept quiet: a machine without OpenGL draws in software and has nothing to be told. Needs a
/// QGuiApplication (else `noContext`). Main thread only.
OpenGlFound probeOpenGl();

/// The same probe in a child process with a QGuiApplication of its own, for a command that has
/// no window: a display that cannot be reached makes Qt abort, and a broken driver may crash or
/// hang, which here only ends the child (`noContext`; a hang after `timeoutSeconds`). Call it
/// while this process runs no other thread, since the child inherits their locks. Says nothing.
OpenGlFound probeOpenGlApart(double timeoutSeconds = 10);

}  // namespace corvatune
