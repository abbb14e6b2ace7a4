/*
 * Checks how stored text becomes typed settings, with a std::map standing in for the settings
 * store. A table gives one key, its text and the expected result at a time, and whole
 * RestoredSettings values are compared, so a case also fails when its text changes another field.
 * The remaining tests restore an empty store, restore eleven keys at once beside an unknown one,
 * and send numbers and flags through the writing functions and back through the reading ones.
 */
#include <gtest/gtest.h>

#include <map>

#include "model/SettingsRestore.h"

namespace corvatune {
namespace {

RestoredSettings restoreFrom(const std::map<std::string, std::string>& stored) {
    // The lookup keeps two cases apart: a missing key gives nullopt, a present key gives its text
    // even when that is empty. The table depends on this, since an empty "autoBPM" restores false
    // while an absent one restores nothing. The return type is spelled out because the two return
    // statements have different types.
    return restoreSettings([&](std::string_view key) -> std::optional<std::string> {
        // This map compares std::string keys only, so the string_view is copied into a string
        // before the search.
        const auto found = stored.find(std::string(key));
        if (found == stored.end()) return std::nullopt;
        return found->second;
    });
}

// The default-constructed value is what "nothing restored" looks like; the table below writes the
// same value as {}.
TEST(SettingsRestore, NothingStoredRestoresNothing) { EXPECT_EQ(restoreFrom({}), RestoredSettings{}); }

// One row of the table. An `expected` of {} means that the text is ignored and the field stays as
// if the key had never been stored, which differs from restoring false or zero.
struct StoredValueCase {
    const char* key;
    // A std::string rather than a C string, so that a row can build its text, as the one with 256
    // characters does.
    std::string text;
    RestoredSettings expected;
};

class StoredValue : public ::testing::TestWithParam<StoredValueCase> {};

TEST_P(StoredValue, IsAcceptedClampedOrIgnored) {
    const StoredValueCase& c = GetParam();
    EXPECT_EQ(restoreFrom({{c.key, c.text}}), c.expected) << c.key << " = '" << c.text << "'";
}

// Starts from defaults and sets one field through a pointer to member. The auto parameters make
// this a template, so the same helper serves the number, flag, scale and string fields.
RestoredSettings with(auto field, auto value) {
    RestoredSettings settings;
    settings.*field = value;
    return settings;
}

// Finite numbers outside a range are clamped: volume to 0..1, sensitivity to 0.5..3, manualBPM to
// 60..180. rootPC wraps by twelve instead: -3 becomes 9, 14 becomes 2, and the lowest 64-bit
// integer leaves a remainder of -8, which becomes 4. Text that is not entirely a number, is not
// finite or does not fit the type is ignored, not clamped, so "1e999" does not end up as volume 1.
// Spaces around a number are accepted, but a scale name must match exactly.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredValue,
    ::testing::Values(
        StoredValueCase{"volume", "0.3", with(&RestoredSettings::volume, 0.3)},
        StoredValueCase{"volume", "1.7", with(&RestoredSettings::volume, 1.0)},
        StoredValueCase{"volume", "-2", with(&RestoredSettings::volume, 0.0)},
        StoredValueCase{"volume", " 0.5 ", with(&RestoredSettings::volume, 0.5)},
        StoredValueCase{"volume", "+0.25", with(&RestoredSettings::volume, 0.25)},
        StoredValueCase{"volume", "1e-1", with(&RestoredSettings::volume, 0.1)},
        StoredValueCase{"volume", "loud", {}},
        StoredValueCase{"volume", "0.5x", {}},
        StoredValueCase{"volume", "0,5", {}},
        StoredValueCase{"volume", "", {}},
        StoredValueCase{"volume", "nan", {}},
        StoredValueCase{"volume", "inf", {}},
        StoredValueCase{"volume", "1e999", {}},
        StoredValueCase{"sensitivity", "0.1", with(&RestoredSettings::sensitivity, 0.5)},
        StoredValueCase{"sensitivity", "9", with(&RestoredSettings::sensitivity, 3.0)},
        StoredValueCase{"sensitivity", "2.25", with(&RestoredSettings::sensitivity, 2.25)},
        StoredValueCase{"manualBPM", "300", with(&RestoredSettings::manualBPM, 180.0)},
        StoredValueCase{"manualBPM", "12", with(&RestoredSettings::manualBPM, 60.0)},
        StoredValueCase{"manualBPM", "97.5", with(&RestoredSettings::manualBPM, 97.5)},
        StoredValueCase{"manualBPM", "-nan", {}},
        StoredValueCase{"rootPC", "-3", with(&RestoredSettings::rootPC, std::int64_t{9})},
        StoredValueCase{"rootPC", "14", with(&RestoredSettings::rootPC, std::int64_t{2})},
        StoredValueCase{"rootPC", "-12", with(&RestoredSettings::rootPC, std::int64_t{0})},
        StoredValueCase{"rootPC", "-9223372036854775808", with(&RestoredSettings::rootPC, std::int64_t{4})},
        StoredValueCase{"rootPC", "99999999999999999999", {}},
        StoredValueCase{"rootPC", "2.5", {}},
        StoredValueCase{"rootPC", "A", {}},
        StoredValueCase{"scale", "Dorian", with(&RestoredSettings::scale, Scale::dorian)},
        StoredValueCase{"scale", "Minor Pentatonic", with(&RestoredSettings::scale, Scale::minorPent)},
        StoredValueCase{"scale", "dorian", {}},
        StoredValueCase{"scale", "Dorian ", {}},
        StoredValueCase{"scale", "2", {}},
        StoredValueCase{"autoBPM", "false", with(&RestoredSettings::autoBPM, false)},
        StoredValueCase{"autoBPM", "TRUE", with(&RestoredSettings::autoBPM, true)},
        StoredValueCase{"autoBPM", "0", with(&RestoredSettings::autoBPM, false)},
        StoredValueCase{"autoBPM", "2", with(&RestoredSettings::autoBPM, true)},
        StoredValueCase{"autoBPM", "", with(&RestoredSettings::autoBPM, false)},
        StoredValueCase{"miniOnTop", "no", with(&RestoredSettings::miniOnTop, false)},
        StoredValueCase{"miniOnTop", "yes", with(&RestoredSettings::miniOnTop, true)},
        StoredValueCase{"idleFade", "off", with(&RestoredSettings::idleFade, false)},
        StoredValueCase{"idleFade", "on", with(&RestoredSettings::idleFade, true)},
        StoredValueCase{"idleFade", "\x01\xff garbage", with(&RestoredSettings::idleFade, false)},
        StoredValueCase{"output", "alsa_output.usb-Focusrite_Scarlett-00.analog-stereo",
                        with(&RestoredSettings::output, std::string("alsa_output.usb-Focusrite_Scarlett-00.analog-stereo"))},
        StoredValueCase{"output", "", {}},
        StoredValueCase{"output", "two words", {}},
        StoredValueCase{"output", "line\nbreak", {}},
        StoredValueCase{"output", "caf\xc3\xa9", {}},
        StoredValueCase{"output", std::string(256, 'x'), {}},

        StoredValueCase{"midiOut", "true", with(&RestoredSettings::midiOut, true)},
        StoredValueCase{"midiOut", "jack", with(&RestoredSettings::midiOut, false)},
        StoredValueCase{"listenTo", "https://prometheus.example.org:9090/",
                        with(&RestoredSettings::listenTo, std::string("https://prometheus.example.org:9090/"))},
        StoredValueCase{"listenTo", "http://127.0.0.1:9090", with(&RestoredSettings::listenTo, std::string("http://127.0.0.1:9090"))},
        StoredValueCase{"listenTo", "", {}},
        StoredValueCase{"listenTo", "localhost:9090", {}},
        StoredValueCase{"listenTo", "ftp://prometheus:9090", {}},
        StoredValueCase{"listenTo", "http://", {}},
        StoredValueCase{"listenTo", "file:///etc/passwd", {}}));

// Gives each key a valid value in one store, so a key read under another's name shows up as a
// wrong field. The "unrelated" entry must have no effect.
TEST(SettingsRestore, EveryKeyIsReadIndependently) {
    const RestoredSettings restored = restoreFrom({{"volume", "0.2"},
                                                   {"sensitivity", "2"},
                                                   {"rootPC", "4"},
                                                   {"scale", "Phrygian"},
                                                   {"autoBPM", "false"},
                                                   {"manualBPM", "120"},
                                                   {"miniOnTop", "false"},
                                                   {"idleFade", "false"},
                                                   {"output", "sink.b"},
                                                   {"midiOut", "true"},
                                                   {"listenTo", "http://prom:9090"},
                                                   {"unrelated", "1"}});
    // The values are matched to fields by position, so this list has to follow the declaration
    // order of RestoredSettings. The parentheses around it keep the macro from splitting the
    // braces at their commas.
    EXPECT_EQ(restored, (RestoredSettings{0.2, 2.0, 4, Scale::phrygian, false, 120.0, false, false, "sink.b", true,
                                          "http://prom:9090"}));
}

TEST(SettingsRestore, WrittenNumbersReadBackExactly) {
    // The values need full double precision: 0.1 + 0.2 is 0.30000000000000004, and text shortened
    // to 0.3 would read back as a different number. 5e-324 is the smallest positive double.
    for (const double value : {0.75, 0.1 + 0.2, 1.0 / 3.0, 100.0, 5e-324, -0.0}) {
        EXPECT_EQ(parseFiniteNumber(formatSettingNumber(value)), value) << formatSettingNumber(value);
    }
    EXPECT_TRUE(readAsBool(formatSettingBool(true)));
    EXPECT_FALSE(readAsBool(formatSettingBool(false)));
}

}  // namespace
}  // namespace corvatune
