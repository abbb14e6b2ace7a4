#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The names under which synthesised sounds are cached, and by which a user asks for one:
// "kick", "snare", "clap", "hat1", "hat2", "ohat", "lead-69", "bass-36-50" (note, length in
// hundredths of a second), "pad-57.60.64-7" (chord notes, whole seconds). One definition serves
// the sound library's caches and the command line.
//
// Thread-safety: value type and pure functions; any thread.

namespace corvatune {

enum class SoundKind { kick, snare, clap, closedHat, closedHat2, openHat, lead, bass, pad };

/// Everything that is per kind of sound, in one row. A new kind is its enumerator, its row here
/// and its render in the sound library (whose switch names every kind, so -Wswitch reports one
/// left out).
struct SoundKindInfo {
    SoundKind kind;
    std::string_view name;  ///< a drum's whole key; the others' key starts with it and a dash
    bool drum;              ///< a fixed sound without notes or length
    int channels;           ///< 1 mono, 2 stereo
};

inline constexpr std::array kSoundKinds = {
    SoundKindInfo{SoundKind::kick, "kick", true, 1},       SoundKindInfo{SoundKind::snare, "snare", true, 1},
    SoundKindInfo{SoundKind::clap, "clap", true, 1},       SoundKindInfo{SoundKind::closedHat, "hat1", true, 1},
    SoundKindInfo{SoundKind::closedHat2, "hat2", true, 1}, SoundKindInfo{SoundKind::openHat, "ohat", true, 1},
    SoundKindInfo{SoundKind::lead, "lead", false, 2},      SoundKindInfo{SoundKind::bass, "bass", false, 1},
    SoundKindInfo{SoundKind::pad, "pad", false, 2},
};

namespace detail {
constexpr bool soundKindRowsInEnumOrder() {
    for (std::size_t i = 0; i < kSoundKinds.size(); ++i) {
        if (static_cast<std::size_t>(kSoundKinds[i].kind) != i) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::soundKindRowsInEnumOrder(), "kSoundKinds holds one row per SoundKind, in enumerator order");

constexpr const SoundKindInfo& soundKindInfo(SoundKind kind) { return kSoundKinds[static_cast<std::size_t>(kind)]; }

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
    /// The key for `text`, or nothing when the text is not one of the forms (see kAcceptedForms).
    static std::optional<SoundKey> parse(std::string_view text);
    static constexpr std::string_view kAcceptedForms =
        "kick, snare, clap, hat1, hat2, ohat, lead-NOTE (e.g. lead-69), "
        "bass-NOTE-HUNDREDTHS with HUNDREDTHS 15, 20, ... 160 (e.g. bass-36-50), "
        "pad-NOTE.NOTE...-SECONDS with SECONDS 2 to 60 (e.g. pad-57.60.64-7); NOTE is a MIDI note 0 to 127";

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
