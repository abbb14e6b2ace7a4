/*
 * Feeds queued MIDI messages to a sink, one process cycle at a time. Each render drains the queue
 * into a fixed store, sorts the messages due before the cycle's end to its front, writes those and
 * closes the gap. The store and the table of sounding notes carry over from cycle to cycle and
 * belong to the rendering side; the producer reaches only the queue.
 */
#include "platform/midi/MidiCycleScheduler.h"

#include <algorithm>

namespace corvatune {
namespace {

constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;

// Status 0x92 with key 60 gives 2 * 128 + 60 = 316. The masks keep the index below the table's
// 2048 entries whatever the bytes hold.
std::size_t soundingIndex(const std::array<std::uint8_t, 3>& bytes) {
    return static_cast<std::size_t>(bytes[0] & 0x0F) * 128 + (bytes[1] & 0x7F);
}

}  // namespace

void MidiCycleScheduler::render(const MidiCycle& cycle, MidiCycleSink& sink) noexcept CORVATUNE_NONBLOCKING {
    takeIncoming();
    const std::size_t due = gatherDue(cycle.nextNanos);
    for (std::size_t i = 0; i < due; ++i) writeOne(cycle, pending_[i], sink);
    std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(due),
              pending_.begin() + static_cast<std::ptrdiff_t>(pendingCount_), pending_.begin());
    pendingCount_ -= due;
}

// When the store is full, the rest waits in the queue for a later cycle.
void MidiCycleScheduler::takeIncoming() noexcept CORVATUNE_NONBLOCKING {
    while (pendingCount_ < pending_.size() && incoming_.try_dequeue(pending_[pendingCount_])) ++pendingCount_;
}

std::size_t MidiCycleScheduler::gatherDue(std::int64_t end) noexcept CORVATUNE_NONBLOCKING {
    std::size_t due = 0;
    for (std::size_t i = 0; i < pendingCount_; ++i) {
        // The end is exclusive: a message at exactly the next cycle's start waits and then lands
        // on that cycle's frame 0.
        if (pending_[i].hostTimeNanos >= end) continue;
        const TimedMidiMessage message = pending_[i];
        // Shift the messages not yet due up by one, then insert among the due ones after any
        // of the same time, so that messages of one instant keep the order they were sent in.
        for (std::size_t j = i; j > due; --j) pending_[j] = pending_[j - 1];
        // With times 30, 10, 20 and an end of 25, the store becomes 10, 30, 20 and then 10, 20,
        // 30, and 2 are due.
        std::size_t at = due;
        while (at > 0 && pending_[at - 1].hostTimeNanos > message.hostTimeNanos) {
            pending_[at] = pending_[at - 1];
            --at;
        }
        pending_[at] = message;
        ++due;
    }
    return due;
}

void MidiCycleScheduler::writeOne(const MidiCycle& cycle, const TimedMidiMessage& message,
                                  MidiCycleSink& sink) noexcept CORVATUNE_NONBLOCKING {
    const std::int64_t length = cycle.nextNanos - cycle.startNanos;
    const std::int64_t offset = message.hostTimeNanos - cycle.startNanos;
    std::uint32_t frame = 0;
    if (length > 0 && offset > 0 && cycle.frames > 0) {
        // To the nearest frame.
        const auto scaled =
            static_cast<std::uint64_t>(static_cast<double>(offset) * cycle.frames / static_cast<double>(length) + 0.5);
        // Rounding can reach one past the end: 9.999 ms into a 10 ms cycle of 480 frames gives
        // 480, held to 479.
        frame = static_cast<std::uint32_t>(std::min<std::uint64_t>(scaled, cycle.frames - 1));
    }
    const std::uint8_t type = message.bytes[0] & 0xF0;
    const bool on = type == kNoteOn && message.bytes[2] > 0;
    const bool off = type == kNoteOff || (type == kNoteOn && message.bytes[2] == 0);
    if (!on && !off) {
        if (!sink.write(frame, message.bytes)) dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::uint8_t& sounding = sounding_[soundingIndex(message.bytes)];
    const std::array<std::uint8_t, 3> noteOff = {static_cast<std::uint8_t>(kNoteOff | (message.bytes[0] & 0x0F)),
                                                 message.bytes[1], 0};
    if (off) {
        // A stray note-off, or one whose note a later note still holds, stays unsent.
        if (sounding == 0 || --sounding > 0) return;
        if (!sink.write(frame, noteOff)) dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The count stays up here, because the earlier note's own note-off is still to come and must
    // be swallowed.
    if (sounding > 0 && !sink.write(frame, noteOff)) dropped_.fetch_add(1, std::memory_order_relaxed);
    if (!sink.write(frame, message.bytes)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Stopping at 255 keeps the count from wrapping to 0, which would make the note look silent.
    if (sounding < 255) ++sounding;
}

}  // namespace corvatune
