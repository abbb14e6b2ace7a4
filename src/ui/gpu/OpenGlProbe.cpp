/*
 * Finds out whether OpenGL works here and what its renderer is called, either in this process or
 * in a forked child. The child answers through a pipe: the letter c followed by the name, or
 * nothing at all. The parent reads until the pipe closes or time runs out, then reaps the child
 * and turns its answer and exit status into the same result type.
 */
#include "ui/gpu/OpenGlProbe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace corvatune {
namespace {

OpenGlFound readRenderer() {
    QOpenGLContext context;
    if (!context.create()) return {};
    QOffscreenSurface surface;
    // Set after the context is created, so the surface takes the format the context really got.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // The name is copied into the result while the context is current, since the string belongs to
    // the context.
    OpenGlFound found{OpenGlFound::Outcome::context, name != nullptr ? name : ""};
    context.doneCurrent();
    return found;
}

// The child's side: probes and writes 'c' and the renderer's name when it made a context.
[[noreturn]] void probeAndAnswer(int answer) {
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
    int argc = 1;
    char name[] = "corvatune";
    char* argv[] = {name, nullptr};
    const QGuiApplication app(argc, argv);
    const OpenGlFound found = probeOpenGl();
    if (found.outcome == OpenGlFound::Outcome::context) {
        // The leading letter tells a context with an empty name from no context, for which nothing
        // is written.
        const std::string text = "c" + found.renderer;
        [[maybe_unused]] const auto written = write(answer, text.data(), text.size());
    }
    _exit(0);  // no destructors, no exit handlers, no buffers of the parent's flushed twice
}

// What the child wrote before it closed the pipe; nothing when it did not within `timeoutSeconds`.
std::optional<std::string> readToEnd(int from, double timeoutSeconds) {
    // A steady clock keeps the time limit right when the system's clock is set meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    std::string text;
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
        pollfd ready{from, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // One millisecond is added because the cast rounds down: with 0.4 ms left it gives 0, and
        // the loop would spin without waiting.
        poll(&ready, 1, static_cast<int>(left) + 1);
        char buffer[256];
        const ssize_t count = read(from, buffer, sizeof buffer);
        // Zero means that every write end is closed, so the answer is complete, even if it is
        // empty.
        if (count == 0) return text;
        if (count > 0) text.append(buffer, static_cast<std::size_t>(count));
        // The pipe does not block, so a wait that ran out shows up here as EAGAIN; the loop then
        // checks the deadline again.
        if (count < 0 && errno != EINTR && errno != EAGAIN) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

OpenGlFound probeOpenGl() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
    // The handler is global to the process, so the previous one goes back as soon as the probe is
    // over.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const OpenGlFound found = readRenderer();
    qInstallMessageHandler(previous);
    return found;
}

OpenGlFound probeOpenGlApart(double timeoutSeconds) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        probeAndAnswer(ends[1]);
    }
    // The parent's own write end has to go before reading, or the pipe would never report its end.
    close(ends[1]);
    if (child < 0) {
        close(ends[0]);
        return {};
    }
    const std::optional<std::string> answer = readToEnd(ends[0], timeoutSeconds);
    close(ends[0]);
    // Without an answer the child may still be running, and the wait below would block for as long
    // as it did.
    if (!answer) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that crashed after writing counts as having no context, as does one that exited
    // normally without an answer.
    const bool answered = answer && WIFEXITED(status) && WEXITSTATUS(status) == 0 && answer->starts_with('c');
    if (!answered) return {};
    return {OpenGlFound::Outcome::context, answer->substr(1)};
}

}  // namespace corvatune
