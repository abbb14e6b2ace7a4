/*
 * Plays a stream through libpulse, which calls back on its own main-loop thread whenever the
 * server wants data. start builds the main loop, context and stream in that order, waiting for the
 * last two to become ready, and then launches a watcher thread. Write requests go through fill to
 * the renderer, while server events lead to moving the stream to the wanted output. The watcher
 * notices failures and stalls and calls the user's handlers, so they run outside the main-loop
 * lock. That lock guards the state shared with callbacks, controlMutex_ the life of the main loop,
 * and handlerMutex_ the handlers and notice text.
 */
#include "platform/audio/PulseAudioBackend.h"

#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "platform/HostClock.h"
#include "platform/audio/SoundServer.h"

namespace corvatune {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kRealtimePriority = 50;

// Lets a library message continue a sentence: "Access denied" becomes "access denied". Text that
// does not begin with an ASCII capital is left as it is.
std::string lowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string describeError(pa_context* context) {
    // Without a context there is no error code to ask for, so the unknown error stands in.
    const int code = context ? pa_context_errno(context) : PA_ERR_UNKNOWN;
    if (code == PA_ERR_CONNECTIONREFUSED || code == PA_ERR_CONNECTIONTERMINATED) {
        return "the sound server is not running.";
    }
    return "the sound server refused the stream: " + lowerFirst(pa_strerror(code)) + ".";
}

// Both final states count as over, including the one reached by a deliberate disconnect; that is
// why the state callbacks are removed before disconnecting.
bool isOver(pa_context_state_t state) { return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED; }
bool isOver(pa_stream_state_t state) { return state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED; }

}  // namespace

/// libpulse's callbacks, all on the main-loop thread with its lock held.
struct PulseAudioBackend::Callbacks {
    // Serves two readers: failed_ tells watchStream that a playing stream is lost, and the signal
    // wakes waitFor, which then looks at the state for itself.
    static void contextState(pa_context* context, void* userData) {
        auto& self = *static_cast<PulseAudioBackend*>(userData);
        if (isOver(pa_context_get_state(context))) self.failed_.store(true, std::memory_order_release);
        pa_threaded_mainloop_signal(self.mainloop_, 0);
    }

    static void streamState(pa_stream* stream, void* userData) {
        auto& self = *static_cast<PulseAudioBackend*>(userData);
        if (isOver(pa_stream_get_state(stream))) self.failed_.store(true, std::memory_order_release);
        pa_threaded_mainloop_signal(self.mainloop_, 0);
    }

    static void write(pa_stream*, std::size_t bytes, void* userData) {
        static_cast<PulseAudioBackend*>(userData)->fill(bytes);
    }

    static void underflow(pa_stream*, void* userData) {
        static_cast<PulseAudioBackend*>(userData)->underruns_.fetch_add(1, std::memory_order_relaxed);
    }

    static void moved(pa_stream*, void* userData) { static_cast<PulseAudioBackend*>(userData)->noteWhereTheStreamPlays(); }

    // Real-time scheduling for the main-loop thread where the system allows it (it quietly stays
    // at normal priority otherwise), as the PortAudio path asks for its callback thread: a busy
    // machine then delays the audio less.
    static void raisePriority(pa_threaded_mainloop*, void*) {
        sched_param parameters{};
        // The wanted priority is lowered to the system's maximum if that is smaller.
        parameters.sched_priority = std::min(sched_get_priority_max(SCHED_FIFO), kRealtimePriority);
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
    }

    // Fires when waitFor's deadline passes. The flag needs no atomic because waitFor reads it
    // under the main-loop lock, which is held here too.
    static void timeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userData) {
        auto& self = *static_cast<PulseAudioBackend*>(userData);
        self.timedOut_ = true;
        pa_threaded_mainloop_signal(self.mainloop_, 0);
    }

    // The server's default or its list of outputs changed.
    static void event(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* userData) {
        static_cast<PulseAudioBackend*>(userData)->followOutputs();
    }

    // Answers both the query made after connecting and the ones followOutputs makes later. A
    // missing answer or name leaves the last known value in place.
    static void serverInfo(pa_context*, const pa_server_info* info, void* userData) {
        auto& self = *static_cast<PulseAudioBackend*>(userData);
        if (info && info->default_sink_name) self.defaultOutput_ = info->default_sink_name;
        if (info && info->server_name) {
            // kind() reads this text from other threads without the main-loop lock, hence a mutex
            // of its own.
            std::lock_guard lock(self.kindMutex_);
            self.serverKind_ = std::string(info->server_name) + " " + (info->server_version ? info->server_version : "");
        }
        self.followWantedOutput();
    }
};

PulseAudioBackend::PulseAudioBackend(std::string outputName) : chosen_(std::move(outputName)), latency_(kNaN) {}

PulseAudioBackend::~PulseAudioBackend() { stop(); }

void PulseAudioBackend::setStreamEndHandler(StreamEndHandler handler) {
    std::lock_guard lock(handlerMutex_);
    onStreamEnd_ = std::move(handler);
}

void PulseAudioBackend::setNoticeHandler(NoticeHandler handler) {
    std::lock_guard lock(handlerMutex_);
    onNotice_ = std::move(handler);
}

// Until the server has answered, the text reads "sound server, native (PulseAudio protocol)". The
// server's name outlives stop, since tearDown does not clear it.
std::string PulseAudioBackend::kind() const {
    std::lock_guard lock(kindMutex_);
    return "sound server, native (" + (serverKind_.empty() ? std::string("PulseAudio protocol") : serverKind_) + ")";
}

// A stream that ended on its own keeps stream_ set until stop or the next start, so the pointer
// alone does not tell.
bool PulseAudioBackend::isRunning() const { return stream_ != nullptr && !ended_.load(std::memory_order_acquire); }

double PulseAudioBackend::outputLatency() const { return isRunning() ? latency_ : kNaN; }

std::string PulseAudioBackend::currentOutput() const {
    // Holding controlMutex_ keeps tearDown from freeing the main loop while its lock is in use
    // here.
    std::lock_guard lock(controlMutex_);
    if (!mainloop_) return {};
    pa_threaded_mainloop_lock(mainloop_);
    std::string output = playingOn_;
    pa_threaded_mainloop_unlock(mainloop_);
    return output;
}

std::optional<std::string> PulseAudioBackend::start(const AudioStreamFormat& format, AudioRenderer& renderer) {
    if (isRunning()) return std::string("the audio stream is already running.");
    // This has to come before the lock below, because stop takes the same non-recursive mutex.
    stop();  // a stream that ended on its own is still connected
    std::lock_guard lock(controlMutex_);
    format_ = format;
    // fill renders at most this many frames at once, so the value also fixes the distance between
    // channel planes in scratch_.
    format_.framesPerBlock = std::clamp<std::uint32_t>(format.framesPerBlock, 1, AudioStreamFormat::kMaxFramesPerBlock);
    scratch_.assign(static_cast<std::size_t>(format_.framesPerBlock) * format_.channelCount, 0.0f);
    framesWritten_ = 0;
    framesRendered_ = 0;
    callbackCount_ = 0;
    failed_ = false;
    ended_ = false;
    lossNoticed_ = false;
    // The renderer is told the target, as nothing is connected yet; connectStream later replaces
    // latency_ with what the server grants.
    latency_ = kTargetLatency;
    renderer.streamWillStart(format_.sampleRate, latency_);
    // Set before the main loop runs, because write requests can arrive while connectStream is
    // still waiting for the stream to become ready.
    renderer_ = &renderer;
    mainloop_ = pa_threaded_mainloop_new();
    if (mainloop_) pa_threaded_mainloop_set_name(mainloop_, "corvatune.audio");
    if (!mainloop_ || pa_threaded_mainloop_start(mainloop_) < 0) {
        tearDown();
        return std::string("the sound server's connection could not be set up.");
    }
    // From here to the unlock, main-loop callbacks get their turn while waitFor sleeps.
    pa_threaded_mainloop_lock(mainloop_);
    // Queued onto the main-loop thread because the priority is set for whichever thread runs the
    // function.
    pa_threaded_mainloop_once_unlocked(mainloop_, &Callbacks::raisePriority, nullptr);
    wanted_ = chosen_;
    std::optional<std::string> error = connectContext();
    if (!error) error = connectStream(chosen_);
    if (error && !chosen_.empty() && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        // The chosen output is not there: play on the default and say so once.
        error = connectStream({});
        // A fresh connection is not a move, so the moved callback would not report this. The
        // notice stays pending until the watcher, started below, picks it up.
        if (!error) noteWhereTheStreamPlays();
    }
    // Released before tearDown, which takes this lock itself and stops the thread that needs it.
    pa_threaded_mainloop_unlock(mainloop_);
    if (error) {
        tearDown();
        return error;
    }
    watcherQuit_ = false;
    // Launched last, so a failed start is reported through the return value and not through the
    // stream-end handler as well.
    watcher_ = std::thread([this] { watchStream(); });
    return std::nullopt;
}

// Blocks until the condition holds or kConnectTimeout passes. The caller must hold the main-loop
// lock: the wait gives it up while sleeping, which lets the state callbacks run and signal. Each
// wake-up, whatever its cause, tests the condition again.
bool PulseAudioBackend::waitFor(const std::function<bool()>& done) {
    timedOut_ = false;
    timeval deadline{};
    pa_timeval_add(pa_gettimeofday(&deadline), static_cast<pa_usec_t>(kConnectTimeout * PA_USEC_PER_SEC));
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
    pa_time_event* timer = api->time_new(api, &deadline, &Callbacks::timeout, this);
    while (!done() && !timedOut_) pa_threaded_mainloop_wait(mainloop_);
    // Freed on both outcomes, so the timer cannot fire into a later wait.
    api->time_free(timer);
    // Asked once more rather than returning the timeout flag, so a condition met just as the time
    // ran out still counts.
    return done();
}

std::optional<std::string> PulseAudioBackend::connectContext() {
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, sound_identity::kApplicationName);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, sound_identity::kApplicationId);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, sound_identity::kApplicationId);
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_), sound_identity::kApplicationName,
                                            properties);
    pa_proplist_free(properties);
    if (!context_) return std::string("the sound server's connection could not be set up.");
    pa_context_set_state_callback(context_, &Callbacks::contextState, this);
    // With this flag libpulse does not launch a server of its own when none is running; the
    // connection fails and is reported instead.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return describeError(context_);
    const bool ready = waitFor([this] {
        const pa_context_state_t state = pa_context_get_state(context_);
        return state == PA_CONTEXT_READY || isOver(state);
    });
    // A timeout and a final state both end up here, so readiness is tested separately from the
    // wait.
    if (!ready || pa_context_get_state(context_) != PA_CONTEXT_READY) return describeError(context_);
    pa_context_set_subscribe_callback(context_, &Callbacks::event, this);
    // Sink events cover outputs coming and going, server events a change of default.
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
    // Dropping the reference does not cancel the request; its outcome is simply not waited for.
    pa_operation_unref(pa_context_subscribe(context_, mask, nullptr, nullptr));
    // The answer arrives later on the main-loop thread, possibly before a stream is ready, in
    // which case followWantedOutput does nothing yet.
    pa_operation_unref(pa_context_get_server_info(context_, &Callbacks::serverInfo, this));
    return std::nullopt;
}

std::optional<std::string> PulseAudioBackend::connectStream(const std::string& output) {
    if (stream_) {
        // On a second attempt the old stream is dropped first. Without its callback removed,
        // disconnecting it could mark the new attempt as failed.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    // A refused first attempt leaves this set, and watchStream would then end the replacement
    // stream at once.
    failed_ = false;
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(format_.sampleRate),
                        static_cast<std::uint8_t>(format_.channelCount)};
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, sound_identity::kMediaRole);
    pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, sound_identity::kStreamName);
    stream_ = pa_stream_new_with_proplist(context_, sound_identity::kStreamName, &spec, nullptr, properties);
    pa_proplist_free(properties);
    if (!stream_) return describeError(context_);
    // The callbacks are in place before connecting, so no state change or first write request is
    // missed.
    pa_stream_set_state_callback(stream_, &Callbacks::streamState, this);
    pa_stream_set_write_callback(stream_, &Callbacks::write, this);
    pa_stream_set_underflow_callback(stream_, &Callbacks::underflow, this);
    pa_stream_set_moved_callback(stream_, &Callbacks::moved, this);
    const std::uint32_t frameBytes = static_cast<std::uint32_t>(pa_frame_size(&spec));
    // Fields set to -1 are left to the server. tlength is the buffer fill to aim for: a target of
    // 0.1 s in 48 kHz stereo would be 4800 frames of 8 bytes, or 38400 bytes. minreq asks for
    // requests of at least one block, 4096 bytes for 512 stereo frames.
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(kTargetLatency * 1e6), &spec));
    buffer.prebuf = static_cast<std::uint32_t>(-1);
    buffer.minreq = format_.framesPerBlock * frameBytes;
    buffer.fragsize = static_cast<std::uint32_t>(-1);
    // Latency adjustment makes the server count the device's own buffering towards the target. The
    // timing flags keep a local, interpolated clock that blockTime can read without a round trip,
    // and that clock may step backwards.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_NOT_MONOTONIC);
    // A null name lets the server pick the output.
    if (pa_stream_connect_playback(stream_, output.empty() ? nullptr : output.c_str(), &buffer, flags, nullptr,
                                   nullptr) < 0) {
        return describeError(context_);
    }
    const bool ready = waitFor([this] {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        return state == PA_STREAM_READY || isOver(state);
    });
    if (!ready || pa_stream_get_state(stream_) != PA_STREAM_READY) return describeError(context_);
    // The server may grant another size than requested. Converted back, 38400 bytes at 8 bytes a
    // frame and 48 kHz give 0.1 s.
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_)) {
        latency_ = static_cast<double>(granted->tlength) / frameBytes / format_.sampleRate;
    }
    const char* device = pa_stream_get_device_name(stream_);
    playingOn_ = device ? device : "";
    return std::nullopt;
}

// Answers one write request in blocks of at most framesPerBlock. With 512-frame stereo blocks and
// full grants, a request for 10000 bytes becomes 4096, 4096 and 1808 bytes, the last being 226
// frames. A remainder smaller than one frame is left unwritten.
void PulseAudioBackend::fill(std::size_t bytes) {
    const std::size_t frameBytes = sizeof(float) * format_.channelCount;
    while (bytes >= frameBytes) {
        std::size_t granted = std::min<std::size_t>(bytes, format_.framesPerBlock * frameBytes);
        void* data = nullptr;
        // granted goes in as the wish and comes back as the size of the buffer obtained, which can
        // differ; the limit below therefore applies framesPerBlock again, to stay inside the
        // scratch planes.
        if (pa_stream_begin_write(stream_, &data, &granted) < 0 || !data) return;
        const auto frames = static_cast<std::uint32_t>(
            std::min<std::size_t>(granted / frameBytes, format_.framesPerBlock));
        if (frames == 0) {
            // A begun write has to be either written or cancelled, and this buffer cannot hold
            // even one frame.
            pa_stream_cancel_write(stream_);
            return;
        }
        renderInterleaved(static_cast<float*>(data), frames, blockTime());
        pa_stream_write(stream_, data, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= frames * frameBytes;
    }
}

AudioRenderTime PulseAudioBackend::blockTime() const {
    AudioRenderTime time;
    time.firstFrame = framesWritten_;
    time.hostSeconds = HostClock::nowSeconds();
    time.outputDelay = kNaN;
    // The server's clock of the stream: the time of the sample being heard right now.
    pa_usec_t heard = 0;
    if (pa_stream_get_time(stream_, &heard) == 0) {
        // The block's first frame has this position in the stream, and the difference to the
        // position being heard is its delay. With 48000 frames written at 48 kHz and 900000
        // microseconds heard, it is 0.1 s.
        const double delay = static_cast<double>(framesWritten_) / format_.sampleRate - static_cast<double>(heard) / 1e6;
        // Zero, negative and implausibly long results are dropped, leaving NaN to mean that the
        // delay is unknown.
        if (delay > 0.0 && delay < 1.0) time.outputDelay = delay;
    }
    return time;
}

// The renderer fills one plane per channel, while the server takes interleaved samples. Frame 3 of
// channel 1 in a stereo stream lands in out[7].
void PulseAudioBackend::renderInterleaved(float* out, std::uint32_t frames, const AudioRenderTime& time) noexcept {
    const std::uint32_t channels = format_.channelCount;
    float* planes[8] = {};
    const std::uint32_t used = std::min<std::uint32_t>(channels, 8);
    // Planes lie framesPerBlock apart even when the block is shorter, matching the layout start
    // allocated.
    for (std::uint32_t c = 0; c < used; ++c) planes[c] = scratch_.data() + static_cast<std::size_t>(c) * format_.framesPerBlock;
    renderer_->render(planes, used, frames, time);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Channels beyond the eighth have no plane and receive silence.
        for (std::uint32_t c = 0; c < channels; ++c) out[i * channels + c] = c < used ? planes[c][i] : 0.0f;
    }
    framesWritten_ = time.firstFrame + frames;
    framesRendered_.store(framesWritten_, std::memory_order_relaxed);
    // The release pairs with the acquire in watchStream: a watcher that sees this count also sees
    // the frame total stored above.
    callbackCount_.fetch_add(1, std::memory_order_release);
}

void PulseAudioBackend::followOutputs() {
    // The answer brings the current default; followWantedOutput then decides.
    pa_operation_unref(pa_context_get_server_info(context_, &Callbacks::serverInfo, this));
}

// Needs the main-loop lock: it is reached from serverInfo on the main-loop thread and from
// chooseOutput, which locks first.
void PulseAudioBackend::followWantedOutput() {
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    // A chosen output that exists again gets the music back (a move to one that is still missing
    // fails quietly); with none chosen the music follows the default.
    const std::string& target = wanted_.empty() ? defaultOutput_ : wanted_;
    // playingOn_ changes once the server reports the move, not here, so a move that fails is tried
    // again at the next event.
    if (!target.empty() && target != playingOn_) moveStreamTo(target);
}

void PulseAudioBackend::moveStreamTo(const std::string& output) {
    pa_operation* move = pa_context_move_sink_input_by_name(context_, pa_stream_get_index(stream_), output.c_str(),
                                                            nullptr, nullptr);
    if (move) pa_operation_unref(move);
}

// Records the actual output and raises one notice per loss. If A is wanted, landing on B gives a
// notice and going on to C gives none; a return to A arms it again. With nothing chosen, no output
// counts as a loss.
void PulseAudioBackend::noteWhereTheStreamPlays() {
    const char* device = stream_ ? pa_stream_get_device_name(stream_) : nullptr;
    playingOn_ = device ? device : "";
    if (wanted_.empty() || playingOn_ == wanted_) {
        lossNoticed_ = false;
        return;
    }
    if (lossNoticed_) return;
    lossNoticed_ = true;
    {
        // The text goes in before the flag is raised, so the watcher never finds the flag without
        // its message. The handler is left to the watcher because this can run on the main-loop
        // thread, where a handler calling currentOutput would try to lock the main loop from
        // inside it.
        std::lock_guard lock(handlerMutex_);
        notice_ = "The audio output \u201c" + wanted_ + "\u201d is not available: playing on the system default.";
    }
    noticePending_.store(true, std::memory_order_release);
    watcherWake_.notify_all();
}

void PulseAudioBackend::chooseOutput(const std::string& name) {
    std::lock_guard lock(controlMutex_);
    // Kept for later starts, whereas wanted_ is the copy that main-loop callbacks read under their
    // own lock. Without a connection only this one changes, and start copies it over.
    chosen_ = name;
    if (!mainloop_) return;
    pa_threaded_mainloop_lock(mainloop_);
    wanted_ = name;
    // A new choice that turns out to be missing deserves its own notice.
    lossNoticed_ = false;
    followWantedOutput();
    pa_threaded_mainloop_unlock(mainloop_);
}

void PulseAudioBackend::stop() {
    // Done before taking controlMutex_: the watcher may be inside a handler that is waiting for
    // that mutex, and joining it while holding the mutex would deadlock.
    stopWatcher();
    std::lock_guard lock(controlMutex_);
    tearDown();
    ended_ = false;
    latency_ = kNaN;
}

// Takes down whatever start got as far as building, and does nothing on a second call. The caller
// holds controlMutex_ but not the main-loop lock.
void PulseAudioBackend::tearDown() {
    if (!mainloop_) return;
    pa_threaded_mainloop_lock(mainloop_);
    if (stream_) {
        // Callbacks go first, so that the deliberate disconnect is not recorded as a failure and
        // no further write request reaches the renderer.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_set_moved_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    playingOn_.clear();
    // Stopping joins the main-loop thread, which may need this lock to finish.
    pa_threaded_mainloop_unlock(mainloop_);
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
    mainloop_ = nullptr;
    // Cleared once the main-loop thread is gone, since fill uses it without a check.
    renderer_ = nullptr;
}

void PulseAudioBackend::stopWatcher() {
    if (!watcher_.joinable()) return;
    {
        std::lock_guard lock(watcherMutex_);
        watcherQuit_ = true;
    }
    watcherWake_.notify_all();
    // A thread cannot join itself, so a stop made from inside a handler lets the watcher run out
    // on its own.
    if (watcher_.get_id() == std::this_thread::get_id()) {
        watcher_.detach();  // stopped from the stream-end handler
    } else {
        watcher_.join();
    }
}

void PulseAudioBackend::deliverNotice() {
    // The exchange claims the notice, so it is delivered once. Notices raised before the watcher
    // gets here collapse into the latest text.
    if (!noticePending_.exchange(false, std::memory_order_acq_rel)) return;
    NoticeHandler handler;
    std::string message;
    {
        std::lock_guard lock(handlerMutex_);
        handler = onNotice_;
        message = notice_;
    }
    // Called on a copy with no lock held, which lets the handler replace itself through
    // setNoticeHandler.
    if (handler) handler(message);
}

// Wakes at least every 20 ms, or sooner for a notice or a quit, and looks for two ways a stream
// ends: a failure recorded by the callbacks, or a callback count that has stood still for longer
// than kStallTimeout. It reports one end and then exits; the next stream gets a new watcher.
void PulseAudioBackend::watchStream() {
    using namespace std::chrono_literals;
    std::uint64_t lastCount = 0;
    double lastProgress = HostClock::nowSeconds();
    std::unique_lock lock(watcherMutex_);
    while (!watcherQuit_) {
        watcherWake_.wait_for(lock, 20ms);
        if (watcherQuit_) return;
        // Released around the handler, because a stop called from it takes this mutex to set
        // watcherQuit_.
        lock.unlock();
        deliverNotice();
        lock.lock();
        const double now = HostClock::nowSeconds();
        const std::uint64_t count = callbackCount_.load(std::memory_order_acquire);
        if (count != lastCount) {
            lastCount = count;
            lastProgress = now;
        }
        // Only a stream that has really been playing and then went quiet counts as stalled.
        const bool playedASecond =
            static_cast<double>(framesRendered_.load(std::memory_order_relaxed)) >= format_.sampleRate;
        // At 48 kHz the stall check begins after 48000 rendered frames, so a slow first second is
        // not mistaken for a stall.
        const bool stalled = playedASecond && now - lastProgress > kStallTimeout;
        const bool failed = failed_.load(std::memory_order_acquire);
        if (!failed && !stalled) continue;
        // Set before the handler runs, so isRunning is already false there and the handler may
        // call start again.
        ended_.store(true, std::memory_order_release);
        lock.unlock();
        StreamEndHandler handler;
        {
            std::lock_guard handlerLock(handlerMutex_);
            handler = onStreamEnd_;
        }
        // When both conditions hold, the recorded failure decides the message.
        if (handler) handler(failed ? "the audio stream stopped." : "the audio device stopped responding.");
        return;
    }
}

}  // namespace corvatune
