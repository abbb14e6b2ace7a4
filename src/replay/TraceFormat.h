#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "music/MusicSettings.h"
#include "sensing/CoreTopology.h"
#include "sensing/SystemMetrics.h"

namespace corvatune {

/// The trace of a performance, one JSON object per line:
/// - line 1, the header: `{"corvatune_trace": 1, "rootPC": …, "scale": …, "sensitivity": …,
///   "manualBPM": … or null, "idleFade": …, "muted": [instrument names], "kinds": [core kinds]}`;
/// - a step: the `SystemMetrics` the step used, under its field names;
/// - a settings change: `{"set": {…}}` with any of the header's settings, applied before the
///   next step.
/// Numbers are written with 17 significant digits so they read back to the same doubles; a
/// figure that is not finite is written as null and reads back as NaN.
/// Pure functions on values; any thread.

constexpr int kTraceVersion = 1;

struct TraceHeader {
    MusicSettings settings;
    std::vector<CoreTopology::Kind> kinds;  ///< in CPU order

    friend bool operator==(const TraceHeader&, const TraceHeader&) = default;
};

/// Some of the settings, as a `{"set": …}` line holds them.
struct SettingsChange {
    std::optional<int> rootPC = std::nullopt;
    std::optional<Scale> scale = std::nullopt;
    std::optional<double> sensitivity = std::nullopt;
    std::optional<std::optional<double>> manualBPM = std::nullopt;
    std::optional<bool> idleFade = std::nullopt;
    std::optional<std::set<Instrument>> muted = std::nullopt;

    /// The settings of `to` that differ from `from`.
    static SettingsChange between(const MusicSettings& from, const MusicSettings& to);
    bool empty() const;
    void applyTo(MusicSettings& settings) const;

    friend bool operator==(const SettingsChange&, const SettingsChange&) = default;
};

using TraceRecord = std::variant<SystemMetrics, SettingsChange>;

/// Each returns one line without its newline.
std::string encodeTraceHeader(const TraceHeader& header);
std::string encodeTraceStep(const SystemMetrics& metrics);
std::string encodeTraceChange(const SettingsChange& change);

/// Strict decoding: every field present with its type, no unknown field. On failure returns
/// nothing and `error` says what is wrong (without the line number).
std::optional<TraceHeader> decodeTraceHeader(std::string_view line, std::string& error);
std::optional<TraceRecord> decodeTraceRecord(std::string_view line, std::string& error);

/// "kick", "bass", "snare", "hat", "keys", "pad".
std::string_view traceName(Instrument instrument);

}  // namespace corvatune
