#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/Sounds.h"

// The names under which synthesised sounds are cached, and by which a user asks for one: a
// drum's name ("kick", "hat1", …, see kSounds), "lead-69", "bass-36-50" (note, length in
// hundredths of a second), "pad-57.60.64-7" (chord notes, whole seconds). One definition serves
// the sound library's caches and the command line.
//
// Thread-safety: value type and pure functions; any thread.

namespace corvatune {

struct SoundKey {
    static constexpr int kLowestNote = 0;
    static constexpr int kHighestNote = 127;
    static constexpr int kShortestBassHundredths = 15;
    static constexpr int kLongestBassHundredths = 160;
    static constexpr int kShortestPadSeconds = 2;
    /// Longest pad accepted: far beyond any chord the sequencer holds, and a bound on memory.
    static constexpr int kLongestPadSeconds = 60;

    SoundKind kind = SoundKind::kick;
    int midi = 0;               ///< lead and bass
    int bassHundredths = 0;     ///< bass: 15, 20, 25, … 160
    std::vector<int> chord;     ///< pad: every note, in the order given (only three sound)
    int padSeconds = 0;         ///< pad: kShortestPadSeconds … kLongestPadSeconds

    static SoundKey drum(SoundKind kind);
    static SoundKey lead(int midi);
    /// The length is quantised to 50 ms steps within 0.15 … 1.6 s (not a number gives 0.15 s).
    static SoundKey bass(int midi, double seconds);
    /// The length is rounded to whole seconds (half away from zero) within 2 … 60 s.
    static SoundKey pad(std::vector<int> chord, double seconds);

    /// The key text, e.g. "bass-36-50".
    std::string text() const;
    /// The key for `text`, or nothing when the text is not one of the forms (see acceptedForms).
    static std::optional<SoundKey> parse(std::string_view text);
    /// The forms `parse` accepts, for a user: every drum's name, then the forms with notes.
    static std::string acceptedForms();

    /// Mono for drums and bass, stereo for keys and pads.
    int channelCount() const;
    /// The bass note's held length in seconds, as the renderer takes it.
    float bassSeconds() const;

    friend bool operator==(const SoundKey&, const SoundKey&) = default;
};

/// Length of a bass note for a requested length: 50 ms steps, 0.15 … 1.6 s.
double quantisedBassSeconds(double seconds);
/// Length of a pad for a requested length: whole seconds, 2 … 60.
int wholePadSeconds(double seconds);

}  // namespace corvatune
