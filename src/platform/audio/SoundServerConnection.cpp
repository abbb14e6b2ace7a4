/*
 * Runs a libpulse client on its own event thread and lets a control thread use it synchronously.
 * The constructor makes the loop; connect adds the context, starts the loop and polls until the
 * context is ready or has failed. After that, requests are issued under the loop's lock, their
 * callbacks fill the caller's data on the event thread, and finish waits for them. The lock is the
 * one thing that orders the two threads, so it is dropped between polls to let callbacks run.
 */
#include "platform/audio/SoundServerConnection.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <thread>

#include "platform/audio/SoundServerIdentity.h"

namespace corvatune {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

SoundServerConnection::SoundServerConnection() : loop_(pa_threaded_mainloop_new()) {}

// Stopping comes first and without the lock: it waits for the event thread to end, so the context
// can then be taken down with no callback running. The loop goes last because the context uses its
// API.
SoundServerConnection::~SoundServerConnection() {
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_stop(loop_);
    if (context_ != nullptr) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    pa_threaded_mainloop_free(loop_);
}

// Not for use inside libpulse callbacks, which already run with this lock held.
SoundServerConnection::Lock::Lock(const SoundServerConnection& connection) : loop_(connection.loop_) {
    pa_threaded_mainloop_lock(loop_);
}
SoundServerConnection::Lock::~Lock() { pa_threaded_mainloop_unlock(loop_); }

std::optional<std::string> SoundServerConnection::connect(double timeoutSeconds) {
    if (loop_ == nullptr) return std::string("the sound server's client could not be created.");
    pa_proplist* identity = makeClientIdentity();
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), kSoundServerClientName, identity);
    pa_proplist_free(identity);
    if (context_ == nullptr) return std::string("the sound server's client could not be created.");
    // Never start a server: with none running, the device path is the fallback.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_) < 0) {
        return std::string("no sound server is running.");
    }
    pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
    const bool settled = waitUntil(
        [&] {
            state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        timeoutSeconds);
    if (!settled) return std::string("the sound server did not answer.");
    if (state != PA_CONTEXT_READY) return std::string("no sound server is running.");
    return std::nullopt;
}

// The condition is tested before the deadline, so even a zero timeout gets one check. The sleep
// lies outside the lock's scope; holding it there would keep the event thread from making the
// progress being waited for.
bool SoundServerConnection::waitUntil(const std::function<bool()>& settled, double timeoutSeconds) const {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
    while (true) {
        {
            Lock lock(*this);
            if (settled()) return true;
        }
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool SoundServerConnection::hasFailed() const {
    Lock lock(*this);
    // A context still connecting counts as good; one that was never created counts as failed.
    return context_ == nullptr || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
}

bool SoundServerConnection::finish(pa_operation* operation, double timeoutSeconds) const {
    if (operation == nullptr) return false;
    const bool done =
        waitUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, timeoutSeconds);
    Lock lock(*this);
    if (!done) pa_operation_cancel(operation);  // its callback's data is about to go
    pa_operation_unref(operation);
    return done;
}

std::optional<SoundServerOutputs> SoundServerConnection::listOutputs(double timeoutSeconds) const {
    SoundServerOutputs found;
    pa_operation* sinks;
    pa_operation* server;
    {
        Lock lock(*this);
        sinks = pa_context_get_sink_info_list(
            context_,
            [](pa_context*, const pa_sink_info* info, int end, void* user) {
                // libpulse calls this once per sink, then once more with `end` set and no sink to
                // read.
                if (end != 0 || info == nullptr) return;
                auto& list = static_cast<SoundServerOutputs*>(user)->outputs;
                list.push_back({info->name, info->description ? info->description : info->name});
            },
            &found);
        server = pa_context_get_server_info(
            context_,
            [](pa_context*, const pa_server_info* info, void* user) {
                if (info && info->default_sink_name) static_cast<SoundServerOutputs*>(user)->defaultName = info->default_sink_name;
            },
            &found);
    }
    // Both waits must happen before any return: the callbacks write into `found` on this stack,
    // and finish cancels a request that runs out of time. Each wait has the full timeout to
    // itself.
    const bool listed = finish(sinks, timeoutSeconds);
    const bool named = finish(server, timeoutSeconds);
    if (!listed || !named) return std::nullopt;
    return found;
}

std::optional<SoundServerOutputs> listSoundServerOutputs(double timeoutSeconds) {
    SoundServerConnection connection;
    // A value from connect is a failure reason, so the true branch gives up.
    if (connection.connect(timeoutSeconds)) return std::nullopt;
    return connection.listOutputs(timeoutSeconds);
}

}  // namespace corvatune
