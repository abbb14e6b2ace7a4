#include "platform/audio/SoundServerBackend.h"

#include <sys/time.h>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/HostClock.h"
#include "platform/audio/SoundServerConnection.h"
#include "platform/audio/SoundServerIdentity.h"

namespace corvatune {
namespace {

constexpr double kConnectTimeout = 2.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::uint32_t bytesFor(double seconds, const AudioStreamFormat& format) {
    const auto frames = static_cast<std::uint32_t>(std::lround(seconds * format.sampleRate));
    return frames * format.channelCount * static_cast<std::uint32_t>(sizeof(float));
}

}  // namespace

struct SoundServerBackend::Callbacks {
    static SoundServerBackend& self(void* user) { return *static_cast<SoundServerBackend*>(user); }

    static void writable(pa_stream*, std::size_t bytes, void* user) { self(user).writeBlocks(bytes); }

    static void underflow(pa_stream*, void* user) { self(user).underruns_.fetch_add(1, std::memory_order_relaxed); }

    static void moved(pa_stream*, void* user) { self(user).noticeWhereItPlays(); }

    // A stream that never played is a failed start, which `start` reports itself.
    static void streamState(pa_stream* stream, void* user) {
        auto& backend = self(user);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) backend.played_ = true;
        if (!PA_STREAM_IS_GOOD(state) && backend.played_) backend.watcher_.streamFinished();
    }

    static void contextState(pa_context* context, void* user) {
        auto& backend = self(user);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && backend.played_) backend.watcher_.streamFinished();
    }

    static void serverEvent(pa_context*, pa_subscription_event_type_t event, std::uint32_t, void* user) {
        const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        // A new output may be the chosen one coming back; a server change may be a new default.
        const bool newOutput = facility == PA_SUBSCRIPTION_EVENT_SINK && type == PA_SUBSCRIPTION_EVENT_NEW;
        if (newOutput || facility == PA_SUBSCRIPTION_EVENT_SERVER) self(user).followChosenOutput();
    }

    static void moveToDefault(pa_context* context, const pa_server_info* info, void* user) {
        auto& backend = self(user);
        if (info == nullptr || info->default_sink_name == nullptr || backend.stream_ == nullptr) return;
        moveTo(context, backend.stream_, info->default_sink_name);
    }

    static void moveTo(pa_context* context, pa_stream* stream, const std::string& output) {
        const char* current = pa_stream_get_device_name(stream);
        if (output.empty() || (current != nullptr && output == current)) return;
        if (pa_operation* op =
                pa_context_move_sink_input_by_name(context, pa_stream_get_index(stream), output.c_str(), nullptr, nullptr)) {
            pa_operation_unref(op);
        }
    }
};

SoundServerBackend::SoundServerBackend(std::string outputName) : latency_(kNaN), chosen_(std::move(outputName)) {}

SoundServerBackend::~SoundServerBackend() { stop(); }

bool SoundServerBackend::isRunning() const { return stream_ != nullptr && !corked_ && !watcher_.hasEnded(); }

double SoundServerBackend::outputLatency() const { return isRunning() ? latency_ : kNaN; }

void SoundServerBackend::setNoticeHandler(NoticeHandler handler) {
    std::lock_guard lock(choiceMutex_);
    onNotice_ = std::move(handler);
}

std::string SoundServerBackend::chosenOutput() const {
    std::lock_guard lock(choiceMutex_);
    return chosen_;
}

void SoundServerBackend::chooseOutput(const std::string& name) {
    {
        std::lock_guard lock(choiceMutex_);
        if (name == chosen_) return;
        chosen_ = name;
        chosenDescription_.clear();
        toldChosenIsMissing_ = false;
    }
    // A start under way (which may wait seconds for a server that does not answer) takes the new
    // choice up when it is done; the caller, the window, never waits for it.
    std::unique_lock lock(streamMutex_, std::try_to_lock);
    if (!lock.owns_lock() || connection_ == nullptr) return;
    SoundServerConnection::Lock loopLock(*connection_);
    followChosenOutput();
}

std::optional<std::string> SoundServerBackend::start(const AudioStreamFormat& format, AudioRenderer& renderer) {
    if (isRunning()) return std::string("the audio stream is already running.");
    if (resume(format, renderer)) return std::nullopt;
    stop();  // a stream that ended on its own is still open
    format_ = format;
    renderer_ = &renderer;
    interleave_.prepare(format.channelCount);
    std::lock_guard lock(streamMutex_);
    if (auto error = openStream(format)) {
        closeStream();
        return error;
    }
    SoundServerConnection::Lock loopLock(*connection_);
    followChosenOutput();  // a choice made while the stream opened
    return std::nullopt;
}

std::optional<std::string> SoundServerBackend::openStream(const AudioStreamFormat& format) {
    connection_ = std::make_unique<SoundServerConnection>();
    if (auto error = connection_->connect(kConnectTimeout)) return error;
    std::string device = chosenOutput();
    if (!device.empty() && !chosenOutputIsPresent(device)) device.clear();  // the default meanwhile

    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(format.sampleRate),
                        static_cast<std::uint8_t>(format.channelCount)};
    {
        SoundServerConnection::Lock loopLock(*connection_);
        pa_context* context = connection_->context();
        pa_proplist* identity = makeStreamIdentity();
        stream_ = pa_stream_new_with_proplist(context, kSoundServerStreamName, &spec, nullptr, identity);
        pa_proplist_free(identity);
        if (stream_ == nullptr) return std::string("the sound server refused the stream.");
        pa_stream_set_state_callback(stream_, &Callbacks::streamState, this);
        pa_stream_set_write_callback(stream_, &Callbacks::writable, this);
        pa_stream_set_underflow_callback(stream_, &Callbacks::underflow, this);
        pa_stream_set_moved_callback(stream_, &Callbacks::moved, this);
        pa_context_set_state_callback(context, &Callbacks::contextState, this);
        pa_context_set_subscribe_callback(context, &Callbacks::serverEvent, this);
        if (pa_operation* op = pa_context_subscribe(
                context, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
                nullptr, nullptr)) {
            pa_operation_unref(op);
        }
        // The stream's own buffer holds the least latency; the server's adds to it.
        pa_buffer_attr buffer;
        buffer.maxlength = std::numeric_limits<std::uint32_t>::max();
        buffer.tlength = bytesFor(kLeastOutputLatency, format);
        buffer.prebuf = std::numeric_limits<std::uint32_t>::max();
        buffer.minreq = bytesFor(format.framesPerBlock / format.sampleRate, format);
        buffer.fragsize = std::numeric_limits<std::uint32_t>::max();
        // The server asks for each block as soon as there is room for it, so the buffer stays full
        // and every block carries a fresh reading of the server's clock. (Letting the server
        // adjust the latency instead had it ask for 60 ms at a time, a third of the buffer.)
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_EARLY_REQUESTS);
        latency_ = kLeastOutputLatency;
        played_ = false;
        timedBlocks_ = 0;
        renderer_->streamWillStart(format.sampleRate, latency_);
        watcher_.watch(format.sampleRate);
        if (pa_stream_connect_playback(stream_, device.empty() ? nullptr : device.c_str(), &buffer, flags, nullptr,
                                       nullptr) < 0) {
            return std::string("the sound server refused the stream.");
        }
    }
    if (!waitUntilReady(kConnectTimeout)) return std::string("the sound server did not start the stream.");
    waitUntilTimed(kConnectTimeout);
    return std::nullopt;
}

// Uncorks a paused stream that is still sound, as a fresh start would begin: the renderer starts
// afresh and the stream counts as started once its blocks carry the server's time again.
bool SoundServerBackend::resume(const AudioStreamFormat& format, AudioRenderer& renderer) {
    std::lock_guard lock(streamMutex_);
    if (!corked_ || watcher_.hasEnded() || format.sampleRate != format_.sampleRate ||
        format.channelCount != format_.channelCount) {
        return false;
    }
    {
        SoundServerConnection::Lock loopLock(*connection_);
        if (pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
        renderer_ = &renderer;
        timedBlocks_ = 0;
        renderer_->streamWillStart(format_.sampleRate, latency_);
        watcher_.release();
        cork(false);
    }
    waitUntilTimed(kConnectTimeout);
    return true;
}

void SoundServerBackend::pause() {
    std::lock_guard lock(streamMutex_);
    if (stream_ == nullptr || corked_) return;
    if (watcher_.hasEnded()) {
        closeStream();
        return;
    }
    SoundServerConnection::Lock loopLock(*connection_);
    watcher_.hold();
    cork(true);
}

// Caller holds the loop's lock.
void SoundServerBackend::cork(bool corked) {
    corked_ = corked;
    if (pa_operation* op = pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr)) pa_operation_unref(op);
}

// Asks the server whether it has the output named `name`, and keeps its description for notices.
bool SoundServerBackend::chosenOutputIsPresent(const std::string& name) {
    const auto outputs = connection_->listOutputs(kConnectTimeout);
    if (!outputs) return false;
    const auto chosen = std::find_if(outputs->outputs.begin(), outputs->outputs.end(),
                                     [&](const SoundServerOutput& output) { return output.name == name; });
    if (chosen == outputs->outputs.end()) return false;
    std::lock_guard lock(choiceMutex_);
    chosenDescription_ = chosen->description;
    return true;
}

bool SoundServerBackend::waitUntilReady(double timeoutSeconds) {
    pa_stream_state_t state = PA_STREAM_UNCONNECTED;
    connection_->waitUntil(
        [&] {
            state = pa_stream_get_state(stream_);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        timeoutSeconds);
    if (state != PA_STREAM_READY) return false;
    SoundServerConnection::Lock loopLock(*connection_);
    noticeWhereItPlays();
    return true;
}

// The first blocks fill the buffer before the server plays, so they carry no time and the
// host-time mapping starts from the stream's nominal latency; the blocks after them tell the truth,
// and it takes a few of them to move the mapping there. A hit handed over before then would be
// placed by the guess, so the stream counts as started once they have come.
void SoundServerBackend::waitUntilTimed(double timeoutSeconds) const {
    connection_->waitUntil(
        [this] {
            return timedBlocks_.load(std::memory_order_acquire) >= kTimedBlocksToStart || watcher_.hasEnded();
        },
        timeoutSeconds);
}

void SoundServerBackend::stop() {
    std::lock_guard lock(streamMutex_);
    closeStream();
}

void SoundServerBackend::closeStream() {
    watcher_.stop();
    if (connection_ != nullptr) {
        {
            SoundServerConnection::Lock loopLock(*connection_);
            pa_context* context = connection_->context();
            if (context != nullptr) {
                pa_context_set_state_callback(context, nullptr, nullptr);
                pa_context_set_subscribe_callback(context, nullptr, nullptr);
            }
            if (stream_ != nullptr) {
                pa_stream_set_state_callback(stream_, nullptr, nullptr);
                pa_stream_set_write_callback(stream_, nullptr, nullptr);
                pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
                pa_stream_set_moved_callback(stream_, nullptr, nullptr);
                pa_stream_disconnect(stream_);
                pa_stream_unref(stream_);
                stream_ = nullptr;
            }
        }
        connection_.reset();
    }
    corked_ = false;
    latency_ = kNaN;
}

void SoundServerBackend::writeBlocks(std::size_t bytes) {
    // A request the server sent before it took the cork in: a corked stream needs nothing.
    if (corked_) return;
    const std::size_t frameBytes = sizeof(float) * format_.channelCount;
    while (bytes >= frameBytes) {
        std::size_t size = std::min<std::size_t>(bytes, AudioStreamFormat::kMaxFramesPerBlock * frameBytes);
        void* data = nullptr;
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || data == nullptr) return;
        const auto frames = static_cast<std::uint32_t>(
            std::min<std::size_t>(size / frameBytes, AudioStreamFormat::kMaxFramesPerBlock));
        if (frames == 0) {
            pa_stream_cancel_write(stream_);
            return;
        }
        AudioRenderTime time;
        time.firstFrame = watcher_.framesRendered();
        time.hostSeconds = HostClock::nowSeconds();
        time.outputDelay = heardDelay(time.firstFrame);
        if (std::isfinite(time.outputDelay)) timedBlocks_.fetch_add(1, std::memory_order_release);
        interleave_.render(*renderer_, static_cast<float*>(data), frames, time);
        pa_stream_write(stream_, data, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        watcher_.blockRendered(frames);
        bytes -= std::min(bytes, frames * frameBytes);
    }
}

double SoundServerBackend::heardDelay(std::int64_t firstFrame) const {
    // Before the server plays (filling the buffer, or after running dry) its clock stands still.
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (timing == nullptr || timing->playing == 0) return kNaN;
    // The server's last report of where it reads (minus what its sink still holds), carried on
    // by the wall clock since that report. libpulse's own interpolated clock smooths these
    // reports and wanders by up to a few milliseconds doing so; the host-time fit downstream
    // smooths them better.
    const double frameBytes = sizeof(float) * static_cast<double>(format_.channelCount);
    const double readSeconds = static_cast<double>(timing->read_index) / frameBytes / format_.sampleRate;
    timeval now{};
    gettimeofday(&now, nullptr);
    const double sinceReport = static_cast<double>(pa_timeval_diff(&now, &timing->timestamp)) * 1e-6;
    const double playedSeconds = readSeconds - static_cast<double>(timing->sink_usec) * 1e-6 + sinceReport;
    const double delay = static_cast<double>(firstFrame) / format_.sampleRate - playedSeconds;
    return delay > 0.0 && delay < 1.0 ? delay : kNaN;
}

void SoundServerBackend::followChosenOutput() {
    if (stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    pa_context* context = connection_->context();
    if (const std::string chosen = chosenOutput(); !chosen.empty()) {
        Callbacks::moveTo(context, stream_, chosen);
    } else if (pa_operation* op = pa_context_get_server_info(context, &Callbacks::moveToDefault, this)) {
        pa_operation_unref(op);
    }
}

void SoundServerBackend::noticeWhereItPlays() {
    if (stream_ == nullptr || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    const char* current = pa_stream_get_device_name(stream_);
    std::string message;
    {
        std::lock_guard lock(choiceMutex_);
        if (chosen_.empty() || current == nullptr) return;
        if (chosen_ == current) {
            toldChosenIsMissing_ = false;
            return;
        }
        if (toldChosenIsMissing_) return;
        toldChosenIsMissing_ = true;
        const std::string& name = chosenDescription_.empty() ? chosen_ : chosenDescription_;
        message = "The audio output \u201c" + name + "\u201d is not available: playing on the system default.";
    }
    tell(message);
}

void SoundServerBackend::tell(const std::string& message) {
    NoticeHandler handler;
    {
        std::lock_guard lock(choiceMutex_);
        handler = onNotice_;
    }
    if (handler) handler(message);
}

}  // namespace corvatune
