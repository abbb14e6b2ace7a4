#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include <readerwriterqueue/readerwriterqueue.h>

#include "platform/audio/Realtime.h"
#include "platform/midi/MidiOutput.h"

namespace corvatune {

/// Where one cycle's messages go: a port buffer of `frames` frames.
class MidiCycleSink {
public:
    virtual ~MidiCycleSink() = default;
    /// Writes `message` at `frame` (never before the previous one's frame); false when it did not fit.
    virtual bool write(std::uint32_t frame, const std::array<std::uint8_t, 3>& message) noexcept CORVATUNE_NONBLOCKING = 0;
};

/// One process cycle on the host clock: its first frame's time, the next cycle's, its length.
struct MidiCycle {
    std::int64_t startNanos = 0;
    std::int64_t nextNanos = 0;
    std::uint32_t frames = 0;
};

/// Carries timed messages from the producer to the process callback and places each at the frame
/// of its time within the cycle that holds it. Messages are queued ahead of time (the conductor
/// schedules before the music plays, and a note-off is queued with its note), so the callback
/// keeps those not yet due in a fixed store. A message already late is written at frame 0.
/// A note that starts while the same note still sounds on its channel first ends the earlier one,
/// and only the last note-off of overlapping notes is sent, so no note-off cuts a later note short.
///
/// Thread-safety: `push` from one producer thread, `render` from the process callback (real-time:
/// it allocates, locks and calls the system never).
class MidiCycleScheduler {
public:
    static constexpr std::size_t kCapacity = 1024;

    /// Queues a message; false when the queue is full (it is dropped).
    bool push(const TimedMidiMessage& message) { return incoming_.try_enqueue(message); }

    /// Writes the messages due within `cycle` to `sink` in time order.
    void render(const MidiCycle& cycle, MidiCycleSink& sink) noexcept CORVATUNE_NONBLOCKING;

    /// Messages dropped because the store was full or the sink refused them (any thread).
    std::size_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    void takeIncoming() noexcept CORVATUNE_NONBLOCKING;
    /// Moves the messages due before `end` to the front of the store, in time order; returns their count.
    std::size_t gatherDue(std::int64_t end) noexcept CORVATUNE_NONBLOCKING;
    void writeOne(const MidiCycle& cycle, const TimedMidiMessage& message, MidiCycleSink& sink) noexcept CORVATUNE_NONBLOCKING;

    moodycamel::ReaderWriterQueue<TimedMidiMessage> incoming_{kCapacity};
    std::array<TimedMidiMessage, kCapacity> pending_{};
    std::size_t pendingCount_ = 0;
    /// Notes sounding per channel and key, by note-ons and note-offs let through.
    std::array<std::uint8_t, 16 * 128> sounding_{};
    std::atomic<std::size_t> dropped_{0};
};

}  // namespace corvatune
