#pragma once

#include <array>
#include <cstdint>

#include "audio/AudioNode.h"
#include "platform/PcmBuffer.h"

namespace corvatune {

/// Takes the buffers the audio thread is done with, to be freed on another thread.
class FinishedBufferSink {
public:
    virtual ~FinishedBufferSink() = default;
    /// Audio thread. Moves from `buffer` and returns true, or leaves it alone and returns false
    /// when it has no room (the caller keeps it and tries again later).
    virtual bool tryRelease(SharedPcmBuffer& buffer) noexcept CORVATUNE_NONBLOCKING = 0;
};

/// A player: buffers scheduled at stream frames, each starting exactly at its frame, mixed
/// together where they overlap. A buffer whose frame has already passed starts at once.
///
/// Thread-safety: everything is audio-thread state (or touched while no stream runs); the
/// engine hands buffers over through its command queue.
class PlayerNode final : public AudioNode {
public:
    static constexpr int kMaxScheduled = 8;

    PlayerNode(std::string name, std::uint32_t channelCount, FinishedBufferSink& sink);

    bool connectInput(int, const AudioNode&) override { return false; }
    std::vector<const AudioNode*> sources() const override { return {}; }

    /// Takes `buffer` (moving from it) to start at `startFrame`; false when it is full or the
    /// buffer's channel count differs from the player's, leaving `buffer` untouched.
    bool schedule(SharedPcmBuffer& buffer, std::int64_t startFrame) noexcept;
    /// Playing players render; stopped ones are silent and drop what was scheduled.
    void play() noexcept { playing_ = true; }
    void stop() noexcept;
    bool isPlaying() const noexcept { return playing_; }
    int scheduledCount() const noexcept;

    /// Hands every buffer still held to the sink (what does not fit is kept for next time).
    void releaseFinished() noexcept;
    void reset() noexcept override;
    void render(const RenderContext& context) noexcept CORVATUNE_NONBLOCKING override;

private:
    struct Slot {
        SharedPcmBuffer buffer;
        std::int64_t startFrame = 0;
        std::uint32_t position = 0;
        bool finished = false;
    };

    void renderSlot(Slot& slot, const RenderContext& context) noexcept;

    FinishedBufferSink& sink_;
    std::array<Slot, kMaxScheduled> slots_;
    bool playing_ = false;
};

}  // namespace corvatune
