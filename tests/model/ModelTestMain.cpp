// Runs the model tests inside one QCoreApplication (transport reports travel through its event
// queue). With the print-settings flag it is instead the second process of the settings round trip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "ModelRig.h"
#include "ModelTestSupport.h"
#include "model/SettingsRestore.h"
#include "music/Scale.h"

namespace corvatune::testing {

std::string describeSettings(const AppModel& model) {
    return "volume=" + formatSettingNumber(model.volume()) + " sensitivity=" + formatSettingNumber(model.sensitivity()) +
           " rootPC=" + std::to_string(model.rootPC()) + " scale=" + std::string(displayName(model.scale())) +
           " autoBPM=" + std::string(formatSettingBool(model.autoBPM())) +
           " manualBPM=" + formatSettingNumber(model.manualBPM()) +
           " miniOnTop=" + std::string(formatSettingBool(model.miniOnTop())) +
           " idleFade=" + std::string(formatSettingBool(model.idleFade()));
}

std::string selfExecutable() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

namespace {

int printSettings() {
    ModelRig rig;
    rig.model = std::make_unique<AppModel>(rig.factory());  // the default settings path
    std::printf("%s\n", describeSettings(*rig.model).c_str());
    return 0;
}

}  // namespace
}  // namespace corvatune::testing

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], corvatune::testing::kPrintSettingsFlag) == 0) {
        return corvatune::testing::printSettings();
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
