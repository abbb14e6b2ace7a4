// Runs the desktop-integration tests inside one QCoreApplication: Qt D-Bus delivers calls and
// signals through its event queue.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
