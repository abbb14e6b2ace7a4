/*
 * Runs the mix graph on an audio back end, with hits and player commands crossing from the control
 * side to the audio side through one queue and used buffers returning through another.
 * `sendCommand` fills the first; `render` drains it at the start of a block, renders the graph,
 * writes the limiter's output to the device and feeds the tap. `collectFinished` frees what came
 * back. `startEngine` has to succeed before `startPlayers` does anything, and every stream start
 * discards the commands and playback left from the one before.
 */
#include "audio/SynthEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>


namespace corvatune {

// `graph_` receives the engine itself as the sink for finished buffers, so both queues must be
// declared before it, as must `duckerQueue_` and `graph_` before `ducker_`. The tap's lambda lets
// returned buffers be freed even while no new command is sent; `collectFinished` takes
// `controlMutex_`, so it may run on another thread.
SynthEngine::SynthEngine(PcmFormat mono, PcmFormat stereo, std::unique_ptr<AudioBackend> backend,
                         std::unique_ptr<DispatchQueue> duckerQueue)
    : monoFormat_(mono),
      stereoFormat_(stereo),
      backend_(std::move(backend)),
      duckerQueue_(std::move(duckerQueue)),
      graph_(mono, stereo, *this),
      tap_(stereo.sampleRate, [this] { collectFinished(); }),
      // The ducker's callback touches only the music bus, which lives as long as the ducker.
      ducker_(*duckerQueue_, [&musicBus = graph_.musicBus](float gain) { musicBus.setOutputVolume(gain); }),
      lastStart_(-std::numeric_limits<double>::infinity()) {
    backend_->setStreamEndHandler([this](const std::string&) { configurationChanged(); });
}

// The handlers go first, since the stream-end one captures `this`. The output must stop here in
// the body: `backend_` is declared before `graph_` and thus destroyed after it, so a stream still
// running would render through a destroyed graph.
SynthEngine::~SynthEngine() {
    backend_->setStreamEndHandler(nullptr);
    backend_->setNoticeHandler(nullptr);
    backend_->stop();
    tap_.remove();
}

std::string SynthEngine::startEngine() {
    if (backend_->isRunning()) return {};
    // The tap is in place before the stream, so that the first rendered block can already be
    // captured; a failed start takes it out again.
    tap_.install();
    AudioStreamFormat format;
    format.sampleRate = stereoFormat_.sampleRate;
    format.channelCount = 2;
    if (auto error = backend_->start(format, *this)) {
        tap_.remove();
        return *error;
    }
    tap_.setHeardDelay(backend_->outputLatency());
    graph_.mainMixer.setOutputVolume(volume());
    // Read from the ducker queue's clock, the same one that hit and kick times use. A failed start
    // or a call on a running engine returns earlier and keeps the old value.
    lastStart_ = duckerQueue_->clock().now();
    return {};
}

bool SynthEngine::startPlayers() {
    if (!isRunning()) return false;
    // A full command queue also ends here with false, before the ducker has been touched.
    if (!sendCommand(Command{Command::Kind::playAll, 0, 0, 0, nullptr})) return false;
    // A kick's host time names the frames rendered at that moment (the device's latency is
    // already inside the time-to-frame mapping), and the ducker's gain reaches the frames rendered
    // next: it looks ahead by a block and the gain's smoothing, not by the latency as well, which
    // would dip the music that much before the kick.
    ducker_.setLatency(kDuckerLookAhead);
    ducker_.start();
    return true;
}

void SynthEngine::stopPlayers() {
    ducker_.stop();
    // When the stream is not running this waits in the queue; the next start drops it anyway.
    sendCommand(Command{Command::Kind::stopAll, 0, 0, 0, nullptr});
}

void SynthEngine::stopEngine() {
    // The stream stops before the tap goes, and the collection comes last to pick up the buffers
    // that the final blocks returned.
    backend_->stop();
    tap_.remove();
    collectFinished();
}

void SynthEngine::pauseEngine() {
    backend_->pause();
    tap_.remove();
    collectFinished();
}

bool SynthEngine::isRunning() const { return backend_->isRunning(); }

double SynthEngine::silentSeconds() const {
    // 88,200 silent frames at 44,100 Hz give 2.0 s. Relaxed order is enough because no other data
    // is published through this counter.
    return static_cast<double>(silentFrames_.load(std::memory_order_relaxed)) / stereoFormat_.sampleRate;
}

double SynthEngine::outputPresentationLatency() const { return backend_->outputLatency(); }

void SynthEngine::setGroove(double stepDuration) {
    // A step of 0.125 s gives 0.375 s left and 0.25 s right; a step of 0.6 s gives 1.5 s (1.8
    // clamped) and 1.2 s. Each result is compared with the delay's own current time.
    const double left = std::min(std::max(3.0 * stepDuration, 0.1), 1.5);
    const double right = std::min(std::max(2.0 * stepDuration, 0.1), 1.5);
    if (std::fabs(left - graph_.delayL.delayTime()) > 0.02) graph_.delayL.setDelayTime(left);
    if (std::fabs(right - graph_.delayR.delayTime()) > 0.02) graph_.delayR.setDelayTime(right);
}

void SynthEngine::schedule(Voice voice, const SharedPcmBuffer& buffer, float velocity, std::int64_t hostTimeNanos) {
    const float gain = velocity * voiceGain(voice);
    // Written as a negation so that a gain that is not a number is dropped too.
    if (!(gain > 0.001f)) return;
    const MixGraph::VoiceLayout& layout = MixGraph::layout(voice);
    const std::uint32_t channels = layout.channels == 1 ? monoFormat_.channelCount : stereoFormat_.channelCount;
    if (!buffer || buffer->channelCount() != channels) return;
    // The gain goes into a private copy, so the caller can schedule the same buffer again at
    // another velocity.
    std::shared_ptr<PcmBuffer> copy = PcmBuffer::make(buffer->format(), buffer->frameLength());
    if (!copy) return;
    copy->setFrameLength(buffer->frameLength());
    for (std::uint32_t c = 0; c < channels; ++c) {
        const float* source = buffer->channelData(c);
        float* destination = copy->channelData(c);
        for (std::uint32_t i = 0; i < buffer->frameLength(); ++i) destination[i] = source[i] * gain;
    }
    const int v = voiceIndex(voice);
    const int player = cursor_[v];
    // Round robin: with three players the hits go to 0, 1, 2, 0, so a new hit can overlap the
    // tails of earlier ones. The cursor moves before the send, whatever its result.
    cursor_[v] = (player + 1) % layout.players;
    sendCommand(Command{Command::Kind::schedule, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(player),
                        hostTimeNanos, std::move(copy)});
}

void SynthEngine::setIdleGain(float gain) {
    // Without the second condition a fade ending in a small step, say from 0.9997 to 1, would stay
    // just short of 1.
    if (std::fabs(gain - idleGain_) > 0.0005f || (gain == 1.0f && idleGain_ != 1.0f)) {
        idleGain_ = gain;
        graph_.idleBus.setOutputVolume(gain);
    }
}

void SynthEngine::setVolume(float volume) {
    {
        std::lock_guard guard(volumeLock_);
        cachedVolume_ = volume;
    }
    graph_.mainMixer.setOutputVolume(volume);
}

float SynthEngine::volume() const {
    std::lock_guard guard(volumeLock_);
    return cachedVolume_;
}

void SynthEngine::setOnBuffer(BufferCallback callback) { tap_.setConsumer(std::move(callback)); }

void SynthEngine::setOnConfigurationChange(ConfigurationCallback callback) {
    std::lock_guard guard(callbackMutex_);
    onConfigurationChange_ = std::move(callback);
}

void SynthEngine::configurationChanged() {
    // The callback is copied under the lock and called outside it, so it may itself call
    // `setOnConfigurationChange` without deadlocking.
    ConfigurationCallback callback;
    {
        std::lock_guard guard(callbackMutex_);
        callback = onConfigurationChange_;
    }
    if (callback) callback();
}

// The queues allow one producer and one consumer each; `controlMutex_` makes all control-side
// threads count as one. Returned buffers are collected first so that the limit below is checked
// against a fresh count.
bool SynthEngine::sendCommand(Command command) {
    std::lock_guard guard(controlMutex_);
    collectFinishedLocked();
    // Noted before the move below empties `command.buffer`.
    const bool carriesBuffer = command.buffer != nullptr;
    // Every buffer sent over must fit in the return queue, so the audio thread never has to
    // free one itself: beyond that many in flight, hits are dropped.
    if (carriesBuffer && buffersOutstanding_ >= kFinishedCapacity) return false;
    if (!commands_.try_enqueue(std::move(command))) return false;
    // The audio thread may already have returned this buffer, but it is counted off only under the
    // lock held here, so the count cannot drop below zero.
    if (carriesBuffer) ++buffersOutstanding_;
    return true;
}

void SynthEngine::collectFinishedLocked() {
    SharedPcmBuffer buffer;
    while (finished_.try_dequeue(buffer)) {
        buffer.reset();
        --buffersOutstanding_;
    }
}

void SynthEngine::collectFinished() {
    std::lock_guard guard(controlMutex_);
    collectFinishedLocked();
}

void SynthEngine::streamWillStart(double, double outputLatency) {
    // No stream runs now: this thread may act as the audio side too.
    std::lock_guard guard(controlMutex_);
    Command stale;
    // Hits still queued refer to the old stream's timing. Their buffers never reached a player, so
    // they are freed and counted off here instead of passing through the return queue.
    while (commands_.try_dequeue(stale)) {
        if (stale.buffer) {
            stale.buffer.reset();
            --buffersOutstanding_;
        }
    }
    graph_.reset();  // players stop and hand their buffers back
    collectFinishedLocked();
    mapper_.reset(stereoFormat_.sampleRate, outputLatency);
    silentFrames_.store(0, std::memory_order_relaxed);
}

// False when the return queue is full; the limit in `sendCommand` is what keeps room in it.
bool SynthEngine::tryRelease(SharedPcmBuffer& buffer) noexcept { return finished_.try_enqueue(std::move(buffer)); }

// The bound keeps a busy producer from holding up the block; commands left over wait for the next
// one.
void SynthEngine::applyCommands() noexcept {
    Command command;
    // Bounded: at most the queue's capacity per block.
    for (std::size_t n = 0; n < kCommandCapacity && commands_.try_dequeue(command); ++n) applyCommand(command);
}

void SynthEngine::applyCommand(Command& command) noexcept {
    const auto& pools = graph_.pools();
    switch (command.kind) {
        case Command::Kind::playAll:
            for (const auto& pool : pools) {
                for (PlayerNode* player : pool) player->play();
            }
            break;
        case Command::Kind::stopAll:
            for (const auto& pool : pools) {
                for (PlayerNode* player : pool) player->stop();
            }
            break;
        case Command::Kind::schedule: {
            PlayerNode& player = *pools[command.voice][command.player];
            // Nanoseconds to seconds: 2,500,000,000 becomes 2.5.
            const double frame = mapper_.frameAt(static_cast<double>(command.hostTimeNanos) * 1e-9);
            // Started that much earlier, the hit leaves the limiter's look-ahead on its frame.
            const auto startFrame = static_cast<std::int64_t>(std::llround(frame)) - graph_.limiter.latencyFrames();
            // A refused buffer goes back through the return queue, so that it is freed on the
            // control side and the outstanding count comes out right.
            if (!player.schedule(command.buffer, startFrame)) tryRelease(command.buffer);
            break;
        }
    }
}

// The mapper must see the block's time before the commands are applied, because scheduling asks it
// for frames. Commands are applied once per call, even when the block is split; their start frames
// are absolute, so a hit can still begin in a later part.
void SynthEngine::render(float* const* channels, std::uint32_t channelCount, std::uint32_t frames,
                         const AudioRenderTime& time) noexcept {
    ScopedFlushDenormals flushDenormals;
    mapper_.observe(time);
    applyCommands();
    std::uint32_t done = 0;
    while (done < frames) {
        // Larger requests are cut up: if the maximum were 512, a request for 1,000 frames would
        // render as 512 and 488.
        const std::uint32_t count = std::min(frames - done, AudioStreamFormat::kMaxFramesPerBlock);
        graph_.render(RenderContext{time.firstFrame + done, count});
        writeOutput(channels, channelCount, done, count);
        countSilence(count);
        // The tap takes the main mixer's output, while the device gets the limiter's.
        tap_.capture(graph_.mainMixer.output(0), graph_.mainMixer.output(1), count);
        done += count;
    }
}

void SynthEngine::writeOutput(float* const* channels, std::uint32_t channelCount, std::uint32_t offset,
                              std::uint32_t frames) noexcept {
    const float* left = graph_.limiter.output(0);
    const float* right = graph_.limiter.output(1);
    for (std::uint32_t c = 0; c < channelCount; ++c) {
        float* destination = channels[c] + offset;
        if (channelCount == 1) {
            // Averaging keeps the mono sum within the louder channel's range: 0.6 and 0.2 give
            // 0.4.
            for (std::uint32_t i = 0; i < frames; ++i) destination[i] = 0.5f * (left[i] + right[i]);
        } else if (c < 2) {
            std::copy_n(c == 0 ? left : right, frames, destination);
        } else {
            // Channels past the second must still be written, or the device would play whatever
            // the buffer held.
            std::fill_n(destination, frames, 0.0f);
        }
    }
}

void SynthEngine::countSilence(std::uint32_t frames) noexcept {
    float peak = 0.0f;
    for (std::uint32_t c = 0; c < 2; ++c) {
        const float* samples = graph_.limiter.output(c);
        for (std::uint32_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(samples[i]));
    }
    const std::int64_t before = silentFrames_.load(std::memory_order_relaxed);
    // One sample at or above the level in either channel restarts the count. A separate load and
    // store will do, as the only other writer, `streamWillStart`, runs while no stream does.
    silentFrames_.store(peak < kSilenceLevel ? before + frames : 0, std::memory_order_relaxed);
}

}  // namespace corvatune
