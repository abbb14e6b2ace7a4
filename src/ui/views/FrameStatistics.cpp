#include "ui/views/FrameStatistics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QCoreApplication>
#include <QTimer>

namespace corvatune {

bool FrameStatistics::requested() {
    const char* value = std::getenv("CORVATUNE_FRAME_STATS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

void FrameStatistics::report() {
    std::fprintf(stderr, "frames %lld\n", static_cast<long long>(frames_));
    std::fflush(stderr);
}

void FrameStatistics::reportEverySecond() {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, &FrameStatistics::report);
    timer->start(1000);
}

}  // namespace corvatune
