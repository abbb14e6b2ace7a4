/*
 * Takes a one-off snapshot of the sound server by running a private libpulse main loop on the
 * calling thread until both replies arrive, the connection fails or time runs out. The callbacks
 * run inside that loop's dispatch, so they share the Query without a lock. Its pending count goes
 * from -1 (not connected) to 2 when the context is ready, and to 0 when both replies are in.
 */
#include "platform/audio/SoundServer.h"

#include <pulse/pulseaudio.h>

#include <chrono>

namespace corvatune {
namespace {

/// One query's progress, filled in by the callbacks on the calling thread.
struct Query {
    SoundServerState state;
    bool failed = false;
    int pending = 0;  // server info and sink list still to come
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userData) {
    auto& query = *static_cast<Query*>(userData);
    if (info) {
        query.state.serverName = info->server_name ? info->server_name : "";
        query.state.serverVersion = info->server_version ? info->server_version : "";
        query.state.defaultOutput = info->default_sink_name ? info->default_sink_name : "";
    }
    // Counted even when info is null, so a failed request ends the wait with the server fields
    // left empty.
    --query.pending;
}

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userData) {
    auto& query = *static_cast<Query*>(userData);
    // Runs once per sink and once more with eol set: three sinks make four calls, and only the
    // last lowers pending. A negative eol, an error, also ends the list.
    if (eol != 0) {
        --query.pending;
        return;
    }
    if (info && info->name) {
        query.state.outputs.push_back({info->name, info->description ? info->description : info->name});
    }
}

void onContextState(pa_context* context, void* userData) {
    auto& query = *static_cast<Query*>(userData);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            query.pending = 2;
            // Dropping our reference does not cancel the request; its callback still comes.
            pa_operation_unref(pa_context_get_server_info(context, &onServerInfo, &query));
            pa_operation_unref(pa_context_get_sink_info_list(context, &onSinkInfo, &query));
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            query.failed = true;
            break;
        default:
            break;
    }
}

}  // namespace

std::optional<SoundServerState> querySoundServer(double timeoutSeconds) {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return std::nullopt;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, sound_identity::kApplicationName);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, sound_identity::kApplicationId);
    pa_context* context = pa_context_new_with_proplist(pa_mainloop_get_api(loop), sound_identity::kApplicationName,
                                                       properties);
    pa_proplist_free(properties);
    Query query;
    query.pending = -1;  // not connected yet
    bool answered = false;
    if (context) {
        pa_context_set_state_callback(context, &onContextState, &query);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
            // Testing for non-zero keeps the loop going at -1, while the connection is still being
            // made.
            while (!query.failed && query.pending != 0 && std::chrono::steady_clock::now() < deadline) {
                // Wakes at least every 10 ms to look at the deadline.
                if (pa_mainloop_prepare(loop, 10'000) < 0 || pa_mainloop_poll(loop) < 0 ||
                    pa_mainloop_dispatch(loop) < 0) {
                    break;
                }
            }
            // Read before disconnecting, because the disconnect moves the context to the
            // terminated state, and onContextState would then set failed on a query that
            // succeeded.
            answered = !query.failed && query.pending == 0;
            pa_context_disconnect(context);
        }
        // The context uses the loop's API, so it is released before the loop is freed.
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    if (!answered) return std::nullopt;
    return query.state;
}

}  // namespace corvatune
