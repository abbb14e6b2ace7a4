// Runs the model tests inside one QCoreApplication (transport reports travel through its event
// queue). With the print-settings flag it is instead the second process of the settings round trip.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "ModelRig.h"
#include "ModelTestSupport.h"
#include "model/SettingsRestore.h"
#include "music/Scale.h"

namespace corvatune::testing {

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
