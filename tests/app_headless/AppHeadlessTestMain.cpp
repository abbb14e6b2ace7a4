// Runs the shell tests inside one QCoreApplication. With the fake-logind flag the binary is
// instead the helper process that plays logind on a private bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>

#include "FakeLogind.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 3 && std::strcmp(argv[1], corvatune::testing::kFakeLogindFlag) == 0) {
        return corvatune::testing::runFakeLogind(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
