/*
 * Turns sound requests into keys, and keys into text and back. The factories round and bound
 * lengths, so nearby requests share one key, but they take notes unchecked; parsing instead
 * refuses a length that is off the grid or out of range. The parser and text() must change
 * together, since sounds are cached under that text and a user's text has to lead to the same
 * entry.
 */
#include "audio/SoundKey.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "platform/Assert.h"

namespace corvatune {
namespace {

// A decimal number written the ordinary way: digits only, no sign, no leading zero, within bounds.
std::optional<int> parseNumber(std::string_view text, int lowest, int highest) {
    // Nine digits at most (999999999) fit an int, so the conversion cannot overflow. A leading
    // zero is refused because lead-069 would be a second spelling of lead-69.
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The conversion stops at a trailing character that is no digit, so 69x yields 69 with text
    // left over and is refused here.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

std::optional<int> parseNote(std::string_view text) {
    return parseNumber(text, SoundKey::kLowestNote, SoundKey::kHighestNote);
}

std::optional<SoundKey> parseBass(std::string_view rest) {
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto note = parseNote(rest.substr(0, dash));
    const auto hundredths = parseNumber(rest.substr(dash + 1), SoundKey::kShortestBassHundredths,
                                        SoundKey::kLongestBassHundredths);
    // Off-grid lengths are refused, not rounded: bass-36-50 passes, bass-36-52 does not.
    if (!note || !hundredths || *hundredths % 5 != 0) return std::nullopt;
    SoundKey key;
    key.kind = SoundKind::bass;
    key.midi = *note;
    key.bassHundredths = *hundredths;
    return key;
}

std::optional<std::vector<int>> parseChord(std::string_view text) {
    std::vector<int> chord;
    // text() writes a chord without notes as nothing, as in pad--7, so empty text is a valid chord
    // here.
    if (text.empty()) return chord;
    while (true) {
        const auto dot = text.find('.');
        const auto note = parseNote(text.substr(0, dot));
        if (!note) return std::nullopt;
        chord.push_back(*note);
        if (dot == std::string_view::npos) return chord;
        // After a trailing dot, as in "57.", the text is now empty and the next parseNote refuses
        // it.
        text.remove_prefix(dot + 1);
    }
}

std::optional<SoundKey> parsePad(std::string_view rest) {
    const auto dash = rest.rfind('-');
    if (dash == std::string_view::npos) return std::nullopt;
    auto chord = parseChord(rest.substr(0, dash));
    const auto seconds =
        parseNumber(rest.substr(dash + 1), SoundKey::kShortestPadSeconds, SoundKey::kLongestPadSeconds);
    if (!chord || !seconds) return std::nullopt;
    SoundKey key;
    key.kind = SoundKind::pad;
    key.chord = std::move(*chord);
    key.padSeconds = *seconds;
    return key;
}

bool consumePrefix(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

}  // namespace

SoundKey SoundKey::drum(SoundKind kind) {
    CORVATUNE_ASSERT(isDrum(kind), "SoundKey::drum needs a drum kind");
    SoundKey key;
    key.kind = kind;
    return key;
}

SoundKey SoundKey::lead(int midi) {
    SoundKey key;
    key.kind = SoundKind::lead;
    key.midi = midi;
    return key;
}

SoundKey SoundKey::bass(int midi, double seconds) {
    SoundKey key;
    key.kind = SoundKind::bass;
    key.midi = midi;
    // A request of 0.52 s becomes 10 steps of 0.05 s, hence 0.5 s and 50 hundredths.
    key.bassHundredths = static_cast<int>(quantisedBassSeconds(seconds) * 100.0);
    return key;
}

SoundKey SoundKey::pad(std::vector<int> chord, double seconds) {
    SoundKey key;
    key.kind = SoundKind::pad;
    key.chord = std::move(chord);
    key.padSeconds = wholePadSeconds(seconds);
    return key;
}

double quantisedBassSeconds(double seconds) {
    const double q = std::round(seconds / 0.05) * 0.05;
    // Comparisons with NaN are false, so it needs its own test; positive infinity falls through to
    // the 1.6 s cap.
    if (std::isnan(q) || q < 0.15) return 0.15;
    return std::min(q, 1.6);
}

int wholePadSeconds(double seconds) {
    const double rounded = std::round(seconds);
    // Tested before the clamp, which would let NaN through to an integer cast with undefined
    // behaviour; infinities clamp to 2 or 60.
    if (std::isnan(rounded)) return SoundKey::kShortestPadSeconds;
    const double bounded = std::clamp(rounded, double{SoundKey::kShortestPadSeconds},
                                      double{SoundKey::kLongestPadSeconds});
    return static_cast<int>(bounded);
}

std::string SoundKey::text() const {
    switch (kind) {
        case SoundKind::lead:
            return "lead-" + std::to_string(midi);
        case SoundKind::bass:
            return "bass-" + std::to_string(midi) + "-" + std::to_string(bassHundredths);
        case SoundKind::pad: {
            std::string text = "pad-";
            for (std::size_t i = 0; i < chord.size(); ++i) {
                if (i > 0) text += '.';
                text += std::to_string(chord[i]);
            }
            return text + "-" + std::to_string(padSeconds);
        }
        default:
            CORVATUNE_ASSERT(isDrum(kind), "unknown sound kind");
            return std::string(soundInfo(kind).name);
    }
}

std::optional<SoundKey> SoundKey::parse(std::string_view text) {
    for (const SoundInfo& info : kSounds) {
        // Rows without a recipe are skipped, so a bare "lead", "bass" or "pad" is not a key.
        if (info.drum != nullptr && text == info.name) return drum(info.kind);
    }
    if (consumePrefix(text, "lead-")) {
        const auto note = parseNote(text);
        if (!note) return std::nullopt;
        return lead(*note);
    }
    if (consumePrefix(text, "bass-")) return parseBass(text);
    if (consumePrefix(text, "pad-")) return parsePad(text);
    return std::nullopt;
}

std::string SoundKey::acceptedForms() {
    std::string text;
    for (const SoundInfo& info : kSounds) {
        if (info.drum != nullptr) text.append(info.name).append(", ");
    }
    // These ranges are literal text and do not follow the constants in SoundKey, so a changed
    // bound must be changed here too.
    return text + "lead-NOTE (e.g. lead-69), "
                  "bass-NOTE-HUNDREDTHS with HUNDREDTHS 15, 20, ... 160 (e.g. bass-36-50), "
                  "pad-NOTE.NOTE...-SECONDS with SECONDS 2 to 60 (e.g. pad-57.60.64-7); NOTE is a MIDI note 0 to 127";
}

int SoundKey::channelCount() const { return soundInfo(kind).channels; }

// Quantising again bounds a key whose field was set directly: the default 0 gives 0.15 s.
float SoundKey::bassSeconds() const { return static_cast<float>(quantisedBassSeconds(bassHundredths / 100.0)); }

}  // namespace corvatune
