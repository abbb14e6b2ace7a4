/*
 * Mixes scheduled buffers from a fixed set of slots into the output. A slot is filled by schedule,
 * marked finished by renderSlot or stop, and emptied by releaseFinished once the sink accepts the
 * buffer. Times are absolute stream frames, compared with the block's firstFrame.
 */
#include "audio/PlayerNode.h"

#include <algorithm>

namespace corvatune {

PlayerNode::PlayerNode(std::string name, std::uint32_t channelCount, FinishedBufferSink& sink)
    : AudioNode(std::move(name), channelCount), sink_(sink) {}

bool PlayerNode::schedule(SharedPcmBuffer& buffer, std::int64_t startFrame) noexcept {
    if (!buffer || buffer->channelCount() != channelCount()) return false;
    for (Slot& slot : slots_) {
        // A finished buffer the sink has refused still takes its slot, so this can fail while
        // scheduledCount() is below kMaxScheduled.
        if (slot.buffer) continue;
        slot.buffer = std::move(buffer);
        slot.startFrame = startFrame;
        slot.position = 0;
        slot.finished = false;
        return true;
    }
    return false;
}

void PlayerNode::stop() noexcept {
    playing_ = false;
    // Marked finished first, so that buffers the sink refuses now stay silent after the next
    // play().
    for (Slot& slot : slots_) slot.finished = slot.buffer != nullptr;
    releaseFinished();
}

int PlayerNode::scheduledCount() const noexcept {
    return static_cast<int>(std::count_if(slots_.begin(), slots_.end(),
                                          [](const Slot& slot) { return slot.buffer && !slot.finished; }));
}

void PlayerNode::releaseFinished() noexcept {
    for (Slot& slot : slots_) {
        // On success the sink has taken the buffer, so clearing the slot frees nothing here.
        if (slot.buffer && slot.finished && sink_.tryRelease(slot.buffer)) slot = Slot{};
    }
}

void PlayerNode::reset() noexcept { stop(); }

void PlayerNode::render(const RenderContext& context) noexcept {
    bool sounding = false;
    if (playing_) {
        for (const Slot& slot : slots_) {
            sounding = sounding || (slot.buffer && !slot.finished && slot.startFrame - context.firstFrame < context.frames);
        }
    }
    if (!sounding) {
        outputSilence(context.frames);
        return;
    }
    clearOutput(context.frames);
    markSounding();
    for (Slot& slot : slots_) {
        if (slot.buffer && !slot.finished) renderSlot(slot, context);
    }
    releaseFinished();
}

void PlayerNode::renderSlot(Slot& slot, const RenderContext& context) noexcept {
    // A start at 1000 in a 512-frame block from 768 gives begin 232 and count 280; the next block
    // has offset -280 and goes on from position 280.
    const std::int64_t offset = slot.startFrame - context.firstFrame;
    if (offset >= context.frames) return;  // not yet
    // A start in the past (a late hand-over) plays from the block's first frame.
    const auto begin = static_cast<std::uint32_t>(std::max<std::int64_t>(offset, 0));
    const PcmBuffer& buffer = *slot.buffer;
    const std::uint32_t count = std::min(context.frames - begin, buffer.frameLength() - slot.position);
    for (std::uint32_t channel = 0; channel < channelCount(); ++channel) {
        const float* __restrict source = buffer.channelData(channel) + slot.position;
        float* __restrict destination = writableOutput(channel) + begin;
        for (std::uint32_t i = 0; i < count; ++i) destination[i] += source[i];
    }
    slot.position += count;
    slot.finished = slot.position >= buffer.frameLength();
}

}  // namespace corvatune
