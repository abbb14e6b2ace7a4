// Feeds the settings restore with arbitrary stored texts and checks what it keeps: every value
// in its range, and every kept value restored again from the text the model would write back.
//
// Input: the first two bytes say which of the keys are present (one bit each, in the order of
// SettingsKeys::all); the rest is the stored texts of the present keys, separated by NUL bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "model/SettingsRestore.h"

namespace {

using corvatune::RestoredSettings;
using corvatune::SettingsKeys;

std::map<std::string_view, std::string> storedTexts(const std::uint8_t* data, std::size_t size) {
    std::map<std::string_view, std::string> stored;
    if (size < 2) return stored;
    const unsigned present = data[0] | (unsigned{data[1]} << 8);
    std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    std::size_t at = 0;
    for (std::size_t key = 0; key < SettingsKeys::all.size(); ++key) {
        if ((present & (1u << key)) == 0) continue;
        const std::size_t end = std::min(rest.find('\0', at), rest.size());
        stored[SettingsKeys::all[key]] = rest.substr(std::min(at, rest.size()), end - std::min(at, rest.size()));
        at = end + 1;
    }
    return stored;
}

RestoredSettings restore(const std::map<std::string_view, std::string>& stored) {
    return corvatune::restoreSettings([&](std::string_view key) -> std::optional<std::string> {
        const auto found = stored.find(key);
        if (found == stored.end()) return std::nullopt;
        return found->second;
    });
}

bool inRange(const std::optional<double>& value, double low, double high) {
    return !value || (std::isfinite(*value) && *value >= low && *value <= high);
}

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// What the model writes back for each restored value.
std::map<std::string_view, std::string> writtenBack(const RestoredSettings& r) {
    std::map<std::string_view, std::string> written;
    if (r.volume) written[SettingsKeys::volume] = corvatune::formatSettingNumber(*r.volume);
    if (r.sensitivity) written[SettingsKeys::sensitivity] = corvatune::formatSettingNumber(*r.sensitivity);
    if (r.rootPC) written[SettingsKeys::rootPC] = std::to_string(*r.rootPC);
    if (r.scale) written[SettingsKeys::scale] = std::string(corvatune::displayName(*r.scale));
    if (r.autoBPM) written[SettingsKeys::autoBPM] = std::string(corvatune::formatSettingBool(*r.autoBPM));
    if (r.manualBPM) written[SettingsKeys::manualBPM] = corvatune::formatSettingNumber(*r.manualBPM);
    if (r.miniOnTop) written[SettingsKeys::miniOnTop] = std::string(corvatune::formatSettingBool(*r.miniOnTop));
    if (r.idleFade) written[SettingsKeys::idleFade] = std::string(corvatune::formatSettingBool(*r.idleFade));
    if (r.output) written[SettingsKeys::output] = *r.output;
    if (r.midiOut) written[SettingsKeys::midiOut] = std::string(corvatune::formatSettingBool(*r.midiOut));
    if (r.listenTo) written[SettingsKeys::listenTo] = *r.listenTo;
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto stored = storedTexts(data, size);
    const RestoredSettings restored = restore(stored);
    check(inRange(restored.volume, 0.0, 1.0));
    check(inRange(restored.sensitivity, 0.5, 3.0));
    check(inRange(restored.manualBPM, 60.0, 180.0));
    check(!restored.rootPC || (*restored.rootPC >= 0 && *restored.rootPC <= 11));
    // A key that is absent is never restored; the bools are restored whenever present.
    check(restored.autoBPM.has_value() == stored.contains(SettingsKeys::autoBPM));
    check(restored.idleFade.has_value() == stored.contains(SettingsKeys::idleFade));
    check(restored.midiOut.has_value() == stored.contains(SettingsKeys::midiOut));
    check(restored.volume.has_value() <= stored.contains(SettingsKeys::volume));
    check(!restored.output || corvatune::isOutputName(*restored.output));
    check(!restored.listenTo || corvatune::isPrometheusAddress(*restored.listenTo));
    check(restore(writtenBack(restored)) == restored);
    return 0;
}
