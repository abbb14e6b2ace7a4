// Runs the UI tests inside one QApplication. Widgets render offscreen, whatever display the
// environment names, unless the binary is built to need a real X server (the window tests).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifndef CORVATUNE_TEST_NEEDS_DISPLAY
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
