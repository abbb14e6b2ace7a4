/*
 * Translates one hit into MIDI terms: velocity, note numbers and length in seconds, with the
 * per-sound table choosing each case.
 */
#include "midi/MidiMapping.h"

#include <algorithm>
#include <cmath>

#include "audio/TonalSynthesis.h"

namespace corvatune {

int midiVelocity(float velocity) {
    const double scaled = std::round(static_cast<double>(velocity) * 127.0);
    // Negated so that NaN lands here too; the floor is 1 because a note-on with velocity 0 means
    // note-off.
    if (!(scaled >= 1.0)) return 1;
    return scaled >= 127.0 ? 127 : static_cast<int>(scaled);
}

std::vector<int> midiNotes(const SoundKey& sound) {
    const MidiSoundInfo& info = midiSoundInfo(sound.kind);
    if (info.drumNote != 0) return {info.drumNote};
    if (sound.kind != SoundKind::pad) return {sound.midi};
    // A five-note chord yields its first three notes, matching what the rendered pad sounds; an
    // empty chord yields none.
    const std::size_t sounding = std::min(sound.chord.size(), synthesis::kPadVoices);
    return {sound.chord.begin(), sound.chord.begin() + static_cast<std::ptrdiff_t>(sounding)};
}

double midiNoteSeconds(const ScoreHit& hit, double stepSeconds) {
    switch (midiSoundInfo(hit.sound.kind).length) {
        case MidiLength::sixteenth: return stepSeconds;
        case MidiLength::heldLength: return quantisedBassSeconds(hit.sound.bassHundredths / 100.0);
        case MidiLength::soundLength: return hit.soundSeconds;
        case MidiLength::padLength: return hit.sound.padSeconds;
    }
    return stepSeconds;
}

}  // namespace corvatune
