#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "music/Scale.h"

namespace corvatune {

/// The keys of the persisted settings, in the order they are restored.
struct SettingsKeys {
    static constexpr std::string_view volume = "volume";
    static constexpr std::string_view sensitivity = "sensitivity";
    static constexpr std::string_view rootPC = "rootPC";
    static constexpr std::string_view scale = "scale";
    static constexpr std::string_view autoBPM = "autoBPM";
    static constexpr std::string_view manualBPM = "manualBPM";
    static constexpr std::string_view miniOnTop = "miniOnTop";
    static constexpr std::string_view idleFade = "idleFade";
    static constexpr std::string_view output = "output";
    static constexpr std::string_view midiOut = "midiOut";
    static constexpr std::string_view listenTo = "listenTo";
    static constexpr std::array<std::string_view, 11> all = {volume,   sensitivity, rootPC, scale,   autoBPM, manualBPM,
                                                             miniOnTop, idleFade,   output, midiOut, listenTo};
};

/// The text a settings store holds under a key, or nothing when the key is absent. Stores keep
/// every value as text (an INI file), so every value is converted here, explicitly.
using StoredSettingLookup = std::function<std::optional<std::string>(std::string_view key)>;

/// What a store restores: a field holds a value only when its key was present and acceptable,
/// already brought into range.
struct RestoredSettings {
    std::optional<double> volume;       ///< clamped to 0…1
    std::optional<double> sensitivity;  ///< clamped to 0.5…3
    std::optional<std::int64_t> rootPC; ///< reduced to 0…11
    std::optional<Scale> scale;         ///< a display name matched exactly
    std::optional<bool> autoBPM;
    std::optional<double> manualBPM;    ///< clamped to 60…180
    std::optional<bool> miniOnTop;
    std::optional<bool> idleFade;
    std::optional<std::string> output;  ///< a sound-server output's name: printable, at most 255 bytes
    std::optional<bool> midiOut;         ///< anything but a true value is off
    std::optional<std::string> listenTo; ///< the Prometheus server's address the music comes from

    friend bool operator==(const RestoredSettings&, const RestoredSettings&) = default;
};

/// Reads the keys and keeps what is acceptable. A pure function of what `stored` returns:
/// any text at all, binary bytes included, gives a result and never a crash.
/// Thread-safety: any thread.
RestoredSettings restoreSettings(const StoredSettingLookup& stored);

/// A finite number written as the whole text (surrounding blanks allowed), or nothing.
std::optional<double> parseFiniteNumber(std::string_view text);
/// A whole number in the range of int64 (surrounding blanks allowed), or nothing.
std::optional<std::int64_t> parseWholeNumber(std::string_view text);
/// Any text read as a bool: "true", "yes", "on" (any case) and non-zero numbers are true,
/// everything else is false.
bool readAsBool(std::string_view text);
/// An output's name as the sound server gives it: 1 to 255 printable ASCII characters, no blank.
bool isOutputName(std::string_view text);
/// An address the Prometheus client takes (http or https, with a host).
bool isPrometheusAddress(const std::string& text);
/// The remainder by 12, plus 12 when negative: 0…11 for every input.
std::int64_t reducedPitchClass(std::int64_t value);

/// How a number is written to the store: the shortest text that reads back as the same double.
std::string formatSettingNumber(double value);
/// How a bool is written to the store.
std::string_view formatSettingBool(bool value);

}  // namespace corvatune
