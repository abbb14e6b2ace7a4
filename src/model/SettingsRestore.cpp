/*
 * Turns the text of a settings store into typed values and formats values back into text.
 * restoreSettings asks the lookup for one key after another and sends each text through a parser
 * or check; a setting that fails stays empty, so the code that applies it can leave its own
 * default alone. Numbers go through from_chars and to_chars, which ignore the locale, so a file
 * written under one language reads the same under another.
 */
#include "model/SettingsRestore.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "sensing/PrometheusClient.h"

namespace corvatune {
namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    // Both positions are inclusive, hence the plus one: " 7 " gives first 1 and last 1, so a
    // length of 1.
    return text.substr(first, last - first + 1);
}

bool equalsIgnoringCase(std::string_view text, std::string_view word) {
    return text.size() == word.size() && std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
               const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               // Only the text is lowered, so word must be passed in lower case. Just A to Z are
               // folded; other bytes must match exactly.
               return lower(a) == b;
           });
}

std::optional<double> clampedNumber(const StoredSettingLookup& stored, std::string_view key, double low,
                                    double high) {
    const auto text = stored(key);
    if (!text) return std::nullopt;
    const auto value = parseFiniteNumber(*text);
    if (!value) return std::nullopt;
    // An out-of-range number moves to the nearest bound, so a volume of "1.7" restores as 1. Text
    // that is no number gives nothing instead of a bound.
    return std::clamp(*value, low, high);
}

std::optional<bool> storedBool(const StoredSettingLookup& stored, std::string_view key) {
    const auto text = stored(key);
    if (!text) return std::nullopt;
    // Once the key is present the result is never empty: unrecognised text such as "maybe"
    // restores as false, not as a missing setting.
    return readAsBool(*text);
}

}  // namespace

std::optional<double> parseFiniteNumber(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);  // from_chars takes no plus sign
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12abc" is caught by the end
    // check. It also accepts "inf" and "nan", which isfinite turns away.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseWholeNumber(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "7.5" stops at the point and is refused, not cut to 7; a number beyond int64 sets the error.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool readAsBool(std::string_view text) {
    text = trimmed(text);
    if (equalsIgnoringCase(text, "true") || equalsIgnoringCase(text, "yes") || equalsIgnoringCase(text, "on")) {
        return true;
    }
    const auto number = parseFiniteNumber(text);
    // Text that is no number gives false, and so does zero in any spelling, such as "0.0".
    return number && *number != 0.0;
}

bool isOutputName(std::string_view text) {
    // Bytes above 0x7f fail whether char is signed (they are negative) or unsigned (they exceed
    // the upper limit).
    return !text.empty() && text.size() <= 255 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

bool isPrometheusAddress(const std::string& text) {
    std::string error;
    return PrometheusClient::acceptsUrl(text, error);
}

std::int64_t reducedPitchClass(std::int64_t value) {
    // In C++ the remainder takes the sign of the dividend: -1 leaves -1 and becomes 11, while -12
    // leaves 0 and stays 0.
    const std::int64_t remainder = value % 12;
    return remainder < 0 ? remainder + 12 : remainder;
}

RestoredSettings restoreSettings(const StoredSettingLookup& stored) {
    RestoredSettings restored;
    restored.volume = clampedNumber(stored, SettingsKeys::volume, 0.0, 1.0);
    restored.sensitivity = clampedNumber(stored, SettingsKeys::sensitivity, 0.5, 3.0);
    if (const auto text = stored(SettingsKeys::rootPC)) {
        if (const auto root = parseWholeNumber(*text)) restored.rootPC = reducedPitchClass(*root);
    }
    if (const auto text = stored(SettingsKeys::scale)) restored.scale = scaleFromDisplayName(*text);
    restored.autoBPM = storedBool(stored, SettingsKeys::autoBPM);
    restored.manualBPM = clampedNumber(stored, SettingsKeys::manualBPM, 60.0, 180.0);
    restored.miniOnTop = storedBool(stored, SettingsKeys::miniOnTop);
    restored.idleFade = storedBool(stored, SettingsKeys::idleFade);
    // Anything else (an empty or mangled name) means the system default.
    if (auto text = stored(SettingsKeys::output); text && isOutputName(*text)) restored.output = std::move(*text);
    restored.midiOut = storedBool(stored, SettingsKeys::midiOut);
    // Anything but a server's address ("" as written for this computer, or a mangled one) means
    // this computer.
    if (auto text = stored(SettingsKeys::listenTo); text && isPrometheusAddress(*text)) restored.listenTo = std::move(*text);
    return restored;
}

std::string formatSettingNumber(double value) {
    // The shortest form of a double needs at most 24 characters, so 32 are enough. to_chars writes
    // no terminator, so the string is built up to end.
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    if (error != std::errc{}) return "0";
    return std::string(text, end);
}

std::string_view formatSettingBool(bool value) { return value ? "true" : "false"; }

}  // namespace corvatune
