/*
 * Builds the app model on top of a settings file and checks three things: the values the model
 * took, what it passed to the synth, and what the file holds afterwards. Every rig starts from its
 * own file state, either absent or written as raw INI text before `build`. Where a test calls a
 * setter and expects the new value on disk, it destroys the model with `rig.model.reset()` before
 * reading the file.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "ModelRig.h"
#include "ModelTestSupport.h"
#include "support/ChildProcess.h"

namespace corvatune::testing {
namespace {

TEST(AppModelSettings, FirstLaunchHasTheDefaultsAndWritesNothing) {
    ModelRig rig;
    AppModel& model = rig.build();
    EXPECT_EQ(describeSettings(model),
              "volume=0.75 sensitivity=1.5 rootPC=9 scale=Minor Pentatonic autoBPM=true manualBPM=100 "
              "miniOnTop=true idleFade=true");
    // Checked after the model was built and its settings were read, so neither step may create the
    // file.
    EXPECT_FALSE(rig.settingsFileExists());
    // The defaults reach the engine even though nothing was restored.
    ASSERT_FALSE(rig.synth->volumeWrites.empty());
    // Only the last write counts; the engine may have been given other volumes before it.
    EXPECT_FLOAT_EQ(rig.synth->volumeWrites.back(), 0.75f);
}

TEST(AppModelSettings, StoredValuesAreBroughtIntoRangeAndWrittenBack) {
    ModelRig rig;
    rig.writeSettings("[General]\nvolume=1.7\nsensitivity=0.1\nmanualBPM=300\nrootPC=-3\nscale=dorian\n"
                      "autoBPM=false\nminiOnTop=false\nidleFade=false\n");
    AppModel& model = rig.build();
    EXPECT_EQ(describeSettings(model),
              "volume=1 sensitivity=0.5 rootPC=9 scale=Minor Pentatonic autoBPM=false manualBPM=180 "
              "miniOnTop=false idleFade=false");
    EXPECT_FLOAT_EQ(rig.synth->volume(), 1.0f);
    QSettings file(rig.settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(file.value("volume").toString(), "1");
    EXPECT_EQ(file.value("manualBPM").toString(), "180");
    EXPECT_EQ(file.value("rootPC").toString(), "9");
    EXPECT_EQ(file.value("scale").toString(), "dorian") << "an ignored value is left as it was";
}

// "on" counts as true as well as "true"; text that is no boolean and an empty value both leave it
// off.
TEST(AppModelSettings, MidiOutIsOnOnlyForATrueStoredValue) {
    const struct {
        const char* stored;
        bool on;
    } cases[] = {{"true", true}, {"on", true}, {"maybe", false}, {"", false}};
    for (const auto& c : cases) {
        ModelRig rig;
        // Starting from a QByteArray makes each + a concatenation; two plain literals could not be
        // added.
        rig.writeSettings(QByteArray("[General]\nmidiOut=") + c.stored + "\n");
        EXPECT_EQ(rig.build().connections().midiOut(), c.on) << c.stored;
    }
}

// A name with a space in it is treated like an empty one. The model and the synth are both
// checked, because the name has to be dropped before it reaches the engine too.
TEST(AppModelSettings, TheStoredOutputIsPlayedOnAndAMangledOneMeansTheSystemDefault) {
    const struct {
        const char* stored;
        const char* chosen;
    } cases[] = {{"usb.headset", "usb.headset"}, {"two words", ""}, {"", ""}};
    for (const auto& c : cases) {
        ModelRig rig;
        rig.writeSettings(QByteArray("[General]\noutput=") + c.stored + "\n");
        AppModel& model = rig.build();
        EXPECT_EQ(model.connections().output().toStdString(), c.chosen) << c.stored;
        EXPECT_EQ(rig.synth->chosenOutput, c.chosen) << c.stored;
    }
}

TEST(AppModelSettings, AnOutputForThisRunIsPlayedOnButNotStored) {
    ModelRig rig;
    rig.writeSettings("[General]\noutput=usb.headset\n");
    AppModel& model = rig.build();
    // The override changes the model's output and the synth's at once, yet the file must still
    // name the headset for the next launch.
    model.connections().useOutputForThisRun("hdmi.tv");
    EXPECT_EQ(rig.synth->chosenOutput, "hdmi.tv");
    EXPECT_EQ(model.connections().output(), "hdmi.tv");
    EXPECT_EQ(QSettings(rig.settingsPath(), QSettings::IniFormat).value("output").toString(), "usb.headset");
}

// Each value fails in its own way. Qt converts "nan" to a double without an error, so a failed
// conversion alone would not catch it, and QSettings splits "1,5" at the comma into a list of
// strings. An empty scale also keeps the default.
TEST(AppModelSettings, ValuesThatAreNotNumbersLeaveTheDefaults) {
    ModelRig rig;
    rig.writeSettings("[General]\nvolume=loud\nsensitivity=nan\nmanualBPM=1,5\nrootPC=A\nscale=\n");
    AppModel& model = rig.build();
    EXPECT_EQ(describeSettings(model),
              "volume=0.75 sensitivity=1.5 rootPC=9 scale=Minor Pentatonic autoBPM=true manualBPM=100 "
              "miniOnTop=true idleFade=true");
}

// `name` becomes the suffix of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
struct UnreadableFileCase {
    const char* name;
    QByteArray bytes;
};

class UnreadableSettingsFile : public ::testing::TestWithParam<UnreadableFileCase> {};

// Runs in two phases on one file: first a launch that must not alter a single byte, then a second
// launch whose one changed setting must be stored despite the unreadable content.
TEST_P(UnreadableSettingsFile, GivesTheDefaultsAndStaysUntouchedUntilASettingChanges) {
    ModelRig rig;
    rig.writeSettings(GetParam().bytes);
    {
        // The reference dangles once the model is reset below, so the block keeps it from being
        // used later.
        AppModel& model = rig.build();
        EXPECT_EQ(describeSettings(model),
                  "volume=0.75 sensitivity=1.5 rootPC=9 scale=Minor Pentatonic autoBPM=true manualBPM=100 "
                  "miniOnTop=true idleFade=true");
        model.window().setShowSettings(true);  // view state is never persisted
        model.music().setStress(StressLevel::off);
        // Destroying the model before the comparison also catches a write made on the way out.
        rig.model.reset();
    }
    // Compares raw bytes rather than parsed values, since a rewritten file could parse the same.
    EXPECT_EQ(rig.settingsBytes(), GetParam().bytes);

    rig.build().music().setVolume(0.4);
    rig.model.reset();
    EXPECT_EQ(QSettings(rig.settingsPath(), QSettings::IniFormat).value("volume").toString(), "0.4");
}

QByteArray binaryBytes() {
    QByteArray bytes;
    // 131 is odd, so any 256 bytes in a row hold every byte value once, zero and line breaks
    // included; the sequence begins 7, 138, 13.
    for (int i = 0; i < 4096; ++i) bytes.append(static_cast<char>((i * 131 + 7) % 256));
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableSettingsFile,
                         ::testing::Values(UnreadableFileCase{"empty", QByteArray()},
                                           UnreadableFileCase{"garbage", "]]][[[ = = =\n\\\\\n;;;\n[Genera\nvolume\n"},
                                           UnreadableFileCase{"binary", binaryBytes()}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each value differs from its default, so a setter that skips unchanged values still has to write
// here. The tempo of 121.5 also shows that fractions are kept.
TEST(AppModelSettings, EveryAssignmentIsWrittenUnclamped) {
    ModelRig rig;
    AppModel& model = rig.build();
    model.music().setVolume(0.3);
    model.music().setSensitivity(2.5);
    model.music().setRootPC(4);
    model.music().setScale(Scale::phrygian);
    model.music().setManualBPM(121.5);
    model.music().assignAutoBPM(false);
    model.window().setMiniOnTop(false);
    model.music().setIdleFade(false);
    rig.model.reset();
    QSettings file(rig.settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(file.value("volume").toString(), "0.3");
    EXPECT_EQ(file.value("sensitivity").toString(), "2.5");
    EXPECT_EQ(file.value("rootPC").toString(), "4");
    EXPECT_EQ(file.value("scale").toString(), "Phrygian");
    EXPECT_EQ(file.value("manualBPM").toString(), "121.5");
    EXPECT_EQ(file.value("autoBPM").toString(), "false");
    EXPECT_EQ(file.value("miniOnTop").toString(), "false");
    EXPECT_EQ(file.value("idleFade").toString(), "false");
}

// The settings survive the process: a second process, finding the file only through
// XDG_CONFIG_HOME, restores what the first one stored.
TEST(AppModelSettings, RoundTripThroughASecondProcess) {
    ModelRig rig;
    AppModel& model = rig.build();
    model.music().setVolume(0.35);
    model.music().setSensitivity(2.25);
    model.music().setRootPC(2);
    model.music().setScale(Scale::naturalMinor);
    model.music().setManualBPM(133);
    model.music().assignAutoBPM(false);
    model.window().setMiniOnTop(false);
    model.music().setIdleFade(false);
    // Taken while the model is alive, as the line the second process has to reproduce exactly.
    const std::string written = describeSettings(model);
    // The model is gone before the child starts, so the child can learn the values only from what
    // is on disk.
    rig.model.reset();

    const std::string output = (rig.configHome() + "/child.txt").toStdString();
    // Set here too: a variable the child inherits would otherwise come first in its environment.
    qputenv("XDG_CONFIG_HOME", rig.configHome().toLocal8Bit());
    ChildProcess child(ChildProcess::Spec{
        .arguments = {selfExecutable(), kPrintSettingsFlag},
        .environment = {"XDG_CONFIG_HOME=" + rig.configHome().toStdString()},
        .standardOutput = output,
    });
    ASSERT_TRUE(child.isStarted());
    const int status = child.stop(0, 20.0);
    // WEXITSTATUS has a meaning only after a normal exit, hence the WIFEXITED test before it.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(output);
    std::string read;
    // Only the first line of the child's output is compared.
    std::getline(in, read);
    EXPECT_EQ(read, written);
}

}  // namespace
}  // namespace corvatune::testing
