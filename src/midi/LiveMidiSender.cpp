/*
 * Turns a hit into note-on and note-off messages stamped with host-clock nanoseconds. Both are
 * sent at once, the off carrying its future time, so no later call has to end the note. The step
 * length comes from the latest usable step, or 0.25 s before one arrives.
 */
#include "midi/LiveMidiSender.h"

#include <algorithm>
#include <cmath>

#include "midi/MidiMapping.h"

namespace corvatune {
namespace {

std::int64_t nanos(double seconds) { return std::llround(seconds * 1e9); }

}  // namespace

void LiveMidiSender::setOutput(MidiOutput* output) {
    std::lock_guard lock(mutex_);
    output_ = output;
}

void LiveMidiSender::stepBegins(const ScoreStep& step) {
    std::lock_guard lock(mutex_);
    if (std::isfinite(step.duration) && step.duration > 0) stepSeconds_ = step.duration;
}

void LiveMidiSender::hit(const ScoreHit& hit) {
    std::lock_guard lock(mutex_);
    if (output_ == nullptr || !std::isfinite(hit.time)) return;
    const MidiSoundInfo& info = midiSoundInfo(hit.sound.kind);
    // The table counts channels from 1, the status byte from 0: drums on 10 give 9, hence 0x99 for
    // on and 0x89 for off.
    const auto status = static_cast<std::uint8_t>(midiTrackInfo(info.track).channel - 1);
    const auto velocity = static_cast<std::uint8_t>(midiVelocity(hit.velocity));
    double length = midiNoteSeconds(hit, stepSeconds_);
    if (!std::isfinite(length) || length <= 0) length = stepSeconds_;
    for (const int note : midiNotes(hit.sound)) {
        const auto key = static_cast<std::uint8_t>(std::clamp(note, 0, 127));
        const bool on = output_->send({nanos(hit.time), {static_cast<std::uint8_t>(0x90 | status), key, velocity}});
        const bool off = output_->send({nanos(hit.time + length), {static_cast<std::uint8_t>(0x80 | status), key, 0}});
        dropped_ += (on ? 0 : 1) + (off ? 0 : 1);
    }
}

std::size_t LiveMidiSender::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

}  // namespace corvatune
