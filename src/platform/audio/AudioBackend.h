#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/audio/Realtime.h"

namespace corvatune {

/// What a back end knows about the block it asks for.
struct AudioRenderTime {
    /// Frames this stream rendered before this block: 0 for the first block of a new stream; a
    /// stream resumed after `AudioBackend::pause` counts on.
    std::int64_t firstFrame = 0;
    /// Host-clock seconds at the moment the block is asked for.
    double hostSeconds = 0.0;
    /// Seconds from `hostSeconds` until the block's first frame is heard; NaN when the device
    /// gives no usable figure for this block (the renderer then uses the stream's latency).
    double outputDelay = 0.0;
};

/// The sound source a back end pulls from.
class AudioRenderer {
public:
    virtual ~AudioRenderer() = default;

    /// Called before a stream starts, on the thread that calls `AudioBackend::start`, while no
    /// block is being rendered: the renderer may reset its per-stream state here.
    virtual void streamWillStart(double sampleRate, double outputLatency) = 0;

    /// Audio thread only. Fills `channels[0..channelCount)` (non-interleaved) with `frames`
    /// frames. Real-time rules: no allocation or free, no lock, no system call, no I/O.
    virtual void render(float* const* channels, std::uint32_t channelCount, std::uint32_t frames,
                        const AudioRenderTime& time) noexcept CORVATUNE_NONBLOCKING = 0;
};

/// The stream a renderer wants: 32-bit float, non-interleaved.
struct AudioStreamFormat {
    double sampleRate = 44100.0;
    std::uint32_t channelCount = 2;
    /// A hint; back ends may deliver other block sizes, never more than `maxFramesPerBlock`.
    std::uint32_t framesPerBlock = 512;
    static constexpr std::uint32_t kMaxFramesPerBlock = 4096;
};

/// The least output latency asked of a device or sound server: every hit is scheduled ahead and
/// the analysis waits for the ear, so only the controls feel the delay. What devices suggest (35 to
/// 50 ms through a sound server) ran dry under the program's own stress test at max on a 2-core
/// virtual machine, whose processors were held up for about 100 ms at a time once every core was
/// saturated; 80 ms did too, 150 ms did not.
inline constexpr double kLeastOutputLatency = 0.15;

/// An audio output: a device (PortAudio), a render loop driven by hand (offline), or nothing.
///
/// Thread-safety: `start`, `stop`, `pause`, `isRunning`, `outputLatency` and `setStreamEndHandler`
/// are called from one control thread at a time (the engine serialises them). The renderer runs on
/// the back end's audio thread between a successful `start` and the return of `stop` or `pause`.
class AudioBackend {
public:
    /// Told why a stream ended without being asked to.
    using StreamEndHandler = std::function<void(const std::string& reason)>;
    /// Told something the user should know while the music goes on (a chosen output went away).
    using NoticeHandler = std::function<void(const std::string& message)>;

    virtual ~AudioBackend() = default;

    /// Opens and starts a stream that pulls from `renderer` until `stop`, or resumes the one
    /// `pause` kept (calling `streamWillStart` as for a new one). Returns a description of the
    /// failure, for the user, or nothing on success. Starting a running back end fails.
    virtual std::optional<std::string> start(const AudioStreamFormat& format, AudioRenderer& renderer) = 0;
    /// Stops and closes the stream; after it returns the renderer is not called again. Safe to
    /// call when nothing runs. Does not call the stream-end handler.
    virtual void stop() = 0;
    /// Stops asking for sound so that the device and the sound server may sleep; after it returns
    /// the renderer is not called until the next `start`, and `isRunning` is false. A back end
    /// that can keep its stream (corked, on the same output) does, and the next `start` resumes
    /// it; the others stop. While paused, a stream that ends on its own is reported as while it
    /// plays. Safe to call when nothing runs.
    virtual void pause() { stop(); }
    virtual bool isRunning() const = 0;
    /// Seconds from rendering a frame to hearing it, as reported by the device; NaN when unknown.
    virtual double outputLatency() const = 0;
    /// Called on a thread that is neither the audio thread nor the control thread when a
    /// running stream stops on its own or fails (sound server gone, device removed). The
    /// back end then counts as stopped; `stop` is still allowed.
    virtual void setStreamEndHandler(StreamEndHandler handler) = 0;
    /// Blocks the device reported it ran out of sound for, over the back end's life (a device
    /// that plays late or drops out); 0 where nothing reports them. Any thread.
    virtual std::uint64_t outputUnderruns() const { return 0; }
    /// What plays the sound, for diagnostics ("sound server", "PortAudio", …). Any thread.
    virtual const char* kind() const = 0;

    /// Plays on the output named `name` from the next moment it can, "" for the system default.
    /// Back ends without a choice of outputs ignore it. Any thread.
    virtual void chooseOutput(const std::string& name) { (void)name; }
    /// Called on a thread that is not the audio thread, and must not call back into the back end.
    virtual void setNoticeHandler(NoticeHandler handler) { (void)handler; }
};

}  // namespace corvatune
