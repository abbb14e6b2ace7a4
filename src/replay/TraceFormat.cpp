/*
 * Turns trace headers, steps and settings changes into single JSON lines and back. Writing goes
 * through SettingsChange for both the header, which has every setting engaged, and a change line,
 * which has only some, so the two share one set of field names. Reading parses the line, takes the
 * expected fields out through Fields, which notes what was used, and then refuses the object if
 * anything is left over. A failure at any stage leaves its message in the caller's error string
 * and returns nothing.
 */
#include "replay/TraceFormat.h"

#include <array>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "replay/JsonLine.h"
#include "sensing/SystemMetricsJson.h"

namespace corvatune {
namespace {

// Must stay in step with readKinds, which accepts just these two names. Any kind other than
// efficiency is written as performance.
std::string_view kindName(CoreTopology::Kind kind) {
    return kind == CoreTopology::Kind::efficiency ? "efficiency" : "performance";
}

// ---- writing -------------------------------------------------------------------------------

void addSettingsFields(nlohmann::ordered_json& out, const SettingsChange& change) {
    if (change.rootPC) out["rootPC"] = *change.rootPC;
    if (change.scale) out["scale"] = displayName(*change.scale);
    if (change.sensitivity) out["sensitivity"] = *change.sensitivity;
    // The outer optional says whether the setting is in the change, the inner one whether there is
    // a tempo. An engaged outer with an empty inner is written as null, which differs from leaving
    // the field out: null clears the tempo on reading, absence keeps it.
    if (change.manualBPM) out["manualBPM"] = *change.manualBPM ? nlohmann::ordered_json(**change.manualBPM) : nullptr;
    if (change.idleFade) out["idleFade"] = *change.idleFade;
    if (change.muted) {
        auto& muted = out["muted"] = nlohmann::ordered_json::array();
        // The set is iterated in sorted order, so equal sets give the same array.
        for (const Instrument instrument : *change.muted) muted.push_back(traceName(instrument));
    }
}

// Engages all six optionals, so the header carries each setting, as decodeTraceHeader requires.
// The values are positional and must follow the member order of SettingsChange. An empty manualBPM
// still engages the outer optional and so reaches the line as null.
SettingsChange everything(const MusicSettings& s) {
    return SettingsChange{s.rootPC, s.scale, s.sensitivity, s.manualBPM, s.idleFade, s.muted};
}

// ---- reading -------------------------------------------------------------------------------

/// Reads the fields of one object, remembering which were used so unknown ones can be refused.
class Fields {
public:
    // Keeps references to both arguments: the parsed JSON value that owns the object must outlive
    // this reader.
    Fields(const JsonValue::Object& object, std::string& error) : object_(object), error_(error) {}

    // Records the index of the entry, not its key. If an object holds a key twice, the first entry
    // is returned and the second stays unused, so noOthers refuses it. A missing key is no error
    // here; require makes it one.
    const JsonValue* find(std::string_view key) {
        for (std::size_t i = 0; i < object_.size(); ++i) {
            if (object_[i].first == key) {
                used_.push_back(i);
                return &object_[i].second;
            }
        }
        return nullptr;
    }

    const JsonValue* require(std::string_view key) {
        const JsonValue* value = find(key);
        if (value == nullptr) fail("missing field '" + std::string(key) + "'");
        return value;
    }

    // The first message wins, so a later, more general failure cannot hide the cause. This needs
    // an error string that was empty at the start, which is why the public decoders clear it.
    // Returning false lets callers fail and return in one statement.
    bool fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

    bool wrongType(std::string_view key, std::string_view expected) {
        return fail("field '" + std::string(key) + "' must be " + std::string(expected));
    }

    /// A figure: a number, or null for one that was not finite.
    bool figure(std::string_view key, double& out) {
        const JsonValue* value = require(key);
        if (value == nullptr) return false;
        return figureValue(*value, key, out);
    }

    bool figureValue(const JsonValue& value, std::string_view key, double& out) {
        if (value.isNull()) {
            out = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        const double* number = value.asNumber();
        if (number == nullptr) return wrongType(key, "a number");
        out = *number;
        return true;
    }

    // Accepts a double only if it is whole and in range: with 0 to 11, 11.0 passes while 11.5, 12
    // and -1 do not. NaN fails because it never equals its own floor. The range test must come
    // before the cast, since converting a double that does not fit an int is undefined.
    bool integer(const JsonValue& value, std::string_view key, int low, int high, int& out) {
        const double* number = value.asNumber();
        if (number == nullptr || std::floor(*number) != *number || *number < low || *number > high) {
            return wrongType(key, "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
        }
        out = static_cast<int>(*number);
        return true;
    }

    // Call this last, after each permitted key has been looked up, because a field that has not
    // been asked for yet counts as unknown. It stops at the first leftover entry and names it.
    bool noOthers() {
        for (std::size_t i = 0; i < object_.size(); ++i) {
            bool known = false;
            for (const std::size_t u : used_) known = known || u == i;
            if (!known) return fail("unknown field '" + object_[i].first + "'");
        }
        return true;
    }

private:
    const JsonValue::Object& object_;
    std::string& error_;
    std::vector<std::size_t> used_;
};

/// Reads one setting named `key` into `change`; false after setting the error.
bool readSetting(Fields& fields, std::string_view key, const JsonValue& value, SettingsChange& change) {
    if (key == "rootPC") {
        int root = 0;
        if (!fields.integer(value, key, 0, 11, root)) return false;
        change.rootPC = root;
    } else if (key == "scale") {
        const std::string* name = value.asString();
        if (name == nullptr) return fields.wrongType(key, "a string");
        const auto scale = scaleFromDisplayName(*name);
        if (!scale) return fields.fail("unknown scale '" + *name + "'");
        change.scale = *scale;
    } else if (key == "sensitivity") {
        const double* number = value.asNumber();
        if (number == nullptr) return fields.wrongType(key, "a number");
        change.sensitivity = *number;
    } else if (key == "manualBPM") {
        const double* number = value.asNumber();
        if (number == nullptr && !value.isNull()) return fields.wrongType(key, "a number or null");
        // Both arms have the type std::optional<double>, so null gives an engaged outer optional
        // with an empty inner one. Assigning std::nullopt directly would empty the outer one and
        // lose the change.
        change.manualBPM = number != nullptr ? std::optional<double>(*number) : std::nullopt;
    } else if (key == "idleFade") {
        const bool* on = value.asBool();
        if (on == nullptr) return fields.wrongType(key, "true or false");
        change.idleFade = *on;
    } else if (key == "muted") {
        const JsonValue::Array* names = value.asArray();
        if (names == nullptr) return fields.wrongType(key, "an array of instrument names");
        std::set<Instrument> muted;
        for (const JsonValue& item : *names) {
            const std::string* name = item.asString();
            if (name == nullptr) return fields.wrongType(key, "an array of instrument names");
            std::optional<Instrument> found;
            for (const Instrument instrument : kAllInstruments) {
                if (traceName(instrument) == *name) found = instrument;
            }
            if (!found) return fields.fail("unknown instrument '" + *name + "'");
            // An instrument listed twice is accepted and collapses into one entry.
            muted.insert(*found);
        }
        // An empty array engages the optional with an empty set, which means that nothing is muted
        // rather than that muting is unchanged.
        change.muted = std::move(muted);
    }
    // A key without a branch also ends here, with its value ignored but marked as used. A key
    // added to kSettingKeys therefore needs a branch above.
    return true;
}

// Fixes the order in which settings are looked up, and so which error is reported when several are
// wrong: a bad rootPC is named before a bad scale, wherever they stand in the line.
constexpr std::array<std::string_view, 6> kSettingKeys = {"rootPC", "scale", "sensitivity",
                                                          "manualBPM", "idleFade", "muted"};

bool readKinds(Fields& fields, std::vector<CoreTopology::Kind>& kinds) {
    const JsonValue* value = fields.require("kinds");
    if (value == nullptr) return false;
    const JsonValue::Array* names = value->asArray();
    if (names == nullptr) return fields.wrongType("kinds", "an array of core kinds");
    for (const JsonValue& item : *names) {
        const std::string* name = item.asString();
        if (name != nullptr && *name == "performance") {
            kinds.push_back(CoreTopology::Kind::performance);
        } else if (name != nullptr && *name == "efficiency") {
            kinds.push_back(CoreTopology::Kind::efficiency);
        } else {
            return fields.wrongType("kinds", "an array of \"performance\" and \"efficiency\"");
        }
    }
    return true;
}

std::optional<JsonValue> parseObjectLine(std::string_view line, std::string& error) {
    auto json = parseJson(line, error);
    if (!json) return std::nullopt;
    // Arrays, numbers and strings are valid JSON too; ruling them out here lets callers
    // dereference asObject() without a test.
    if (json->asObject() == nullptr) {
        error = "a line must be a JSON object";
        return std::nullopt;
    }
    return json;
}

std::optional<SettingsChange> decodeChange(const JsonValue& set, std::string& error) {
    const JsonValue::Object* object = set.asObject();
    if (object == nullptr) {
        error = "field 'set' must be an object";
        return std::nullopt;
    }
    // A change line must change something. The writing side keeps to this by testing
    // SettingsChange::empty() before it encodes.
    if (object->empty()) {
        error = "field 'set' holds no setting";
        return std::nullopt;
    }
    Fields fields(*object, error);
    SettingsChange change;
    for (const std::string_view key : kSettingKeys) {
        const JsonValue* value = fields.find(key);
        if (value != nullptr && !readSetting(fields, key, *value, change)) return std::nullopt;
    }
    if (!fields.noOthers()) return std::nullopt;
    return change;
}

// The && chains stop at the first bad field, so nothing is read after a failure and the
// half-filled metrics are dropped. Fields may stand in any order in the line.
std::optional<SystemMetrics> decodeStep(const JsonValue::Object& object, std::string& error) {
    Fields fields(object, error);
    SystemMetrics m;
    const bool cpuOk = fields.figure("cpu", m.cpu) && fields.figure("externalCPU", m.externalCPU);
    if (!cpuOk) return std::nullopt;
    const JsonValue* cores = fields.require("cores");
    if (cores == nullptr) return std::nullopt;
    const JsonValue::Array* loads = cores->asArray();
    if (loads == nullptr) {
        fields.wrongType("cores", "an array of numbers");
        return std::nullopt;
    }
    m.cores.resize(loads->size());
    for (std::size_t i = 0; i < loads->size(); ++i) {
        // A null core load becomes NaN and keeps its place, so the later loads do not shift to
        // another core's index.
        if (!fields.figureValue((*loads)[i], "cores", m.cores[i])) return std::nullopt;
    }
    const bool memoryOk = fields.figure("ramUsed", m.ramUsed) && fields.figure("ramUsedGB", m.ramUsedGB) &&
                          fields.figure("ramTotalGB", m.ramTotalGB) && fields.figure("ramWiredGB", m.ramWiredGB) &&
                          fields.figure("ramCompressedGB", m.ramCompressedGB) &&
                          fields.figure("swapUsedGB", m.swapUsedGB);
    if (!memoryOk) return std::nullopt;
    const JsonValue* pressure = fields.require("pressure");
    if (pressure == nullptr || !fields.integer(*pressure, "pressure", 0, 1000, m.pressure)) return std::nullopt;
    if (!fields.figure("memActivity", m.memActivity) || !fields.noOthers()) return std::nullopt;
    return m;
}

}  // namespace

std::string_view traceName(Instrument instrument) {
    return instrumentInfo(instrument).traceName;
}

// Engages just the settings that moved. From rootPC 0 to 7 with the rest equal, only rootPC is
// engaged, with 7. For sensitivity two NaNs count as equal, while NaN against a number is a
// change. Clearing manualBPM engages the outer optional around an empty value.
SettingsChange SettingsChange::between(const MusicSettings& from, const MusicSettings& to) {
    SettingsChange change;
    if (from.rootPC != to.rootPC) change.rootPC = to.rootPC;
    if (from.scale != to.scale) change.scale = to.scale;
    // Compare bit patterns, not values: a NaN sensitivity must not be written on every step.
    if (!(from.sensitivity == to.sensitivity || (std::isnan(from.sensitivity) && std::isnan(to.sensitivity)))) {
        change.sensitivity = to.sensitivity;
    }
    if (from.manualBPM != to.manualBPM) change.manualBPM = to.manualBPM;
    if (from.idleFade != to.idleFade) change.idleFade = to.idleFade;
    if (from.muted != to.muted) change.muted = to.muted;
    return change;
}

bool SettingsChange::empty() const {
    return !rootPC && !scale && !sensitivity && !manualBPM && !idleFade && !muted;
}

// Settings that are not engaged keep their value, so applying changes in order to the header's
// settings rebuilds the settings of a step.
void SettingsChange::applyTo(MusicSettings& settings) const {
    if (rootPC) settings.rootPC = *rootPC;
    if (scale) settings.scale = *scale;
    if (sensitivity) settings.sensitivity = *sensitivity;
    if (manualBPM) settings.manualBPM = *manualBPM;
    if (idleFade) settings.idleFade = *idleFade;
    if (muted) settings.muted = *muted;
}

std::string encodeTraceHeader(const TraceHeader& header) {
    nlohmann::ordered_json out = {{"corvatune_trace", kTraceVersion}};
    addSettingsFields(out, everything(header.settings));
    auto& kinds = out["kinds"] = nlohmann::ordered_json::array();
    for (const CoreTopology::Kind kind : header.kinds) kinds.push_back(kindName(kind));
    return formatJsonLine(out);
}

// The field names come from toJson, while decodeStep lists its own. A field added there must be
// read in decodeStep too, or noOthers refuses the line.
std::string encodeTraceStep(const SystemMetrics& metrics) { return formatJsonLine(toJson(metrics)); }

std::string encodeTraceChange(const SettingsChange& change) {
    // Starts as an object because a default-constructed JSON value is null, and decodeChange
    // refuses a 'set' that is not an object.
    nlohmann::ordered_json inner = nlohmann::ordered_json::object();
    addSettingsFields(inner, change);
    return formatJsonLine({{"set", inner}});
}

std::optional<TraceHeader> decodeTraceHeader(std::string_view line, std::string& error) {
    error.clear();
    const auto json = parseObjectLine(line, error);
    if (!json) return std::nullopt;
    Fields fields(*json->asObject(), error);
    // The version is checked before the other fields, so a trace of another version is reported as
    // such and not as a missing or unknown field.
    const JsonValue* version = fields.find("corvatune_trace");
    if (version == nullptr) {
        fields.fail("not a trace header: missing field 'corvatune_trace'");
        return std::nullopt;
    }
    const double* number = version->asNumber();
    if (number == nullptr || *number != kTraceVersion) {
        const std::string found = number != nullptr ? formatJsonLine(*number) : "(not a number)";
        fields.fail("unknown trace version " + found + " (this build reads version " +
                    std::to_string(kTraceVersion) + ")");
        return std::nullopt;
    }
    SettingsChange settings;
    for (const std::string_view key : kSettingKeys) {
        const JsonValue* value = fields.require(key);
        if (value == nullptr || !readSetting(fields, key, *value, settings)) return std::nullopt;
    }
    TraceHeader header;
    // All six settings were required above, so no default of MusicSettings survives in the header.
    settings.applyTo(header.settings);
    if (!readKinds(fields, header.kinds) || !fields.noOthers()) return std::nullopt;
    return header;
}

std::optional<TraceRecord> decodeTraceRecord(std::string_view line, std::string& error) {
    error.clear();
    const auto json = parseObjectLine(line, error);
    if (!json) return std::nullopt;
    const JsonValue::Object& object = *json->asObject();
    // The kind of record is decided by its keys: 'set' makes it a change, 'corvatune_trace' an
    // error, and anything else is read as a step. A 'set' next to other fields is refused here,
    // since decodeChange sees only the inner object.
    if (const JsonValue* set = json->member("set")) {
        if (object.size() != 1) {
            error = "a settings line holds only the field 'set'";
            return std::nullopt;
        }
        auto change = decodeChange(*set, error);
        if (!change) return std::nullopt;
        return TraceRecord{std::move(*change)};
    }
    if (json->member("corvatune_trace") != nullptr) {
        error = "a second trace header";
        return std::nullopt;
    }
    auto step = decodeStep(object, error);
    if (!step) return std::nullopt;
    return TraceRecord{std::move(*step)};
}

}  // namespace corvatune
