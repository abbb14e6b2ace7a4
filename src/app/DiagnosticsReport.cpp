#include "app/DiagnosticsReport.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "model/AppModel.h"
#include "platform/HostClock.h"
#include "ui/views/FrameStatistics.h"

namespace corvatune {

namespace {

// The process's resident memory now, in KiB (-1 when /proc cannot tell): read beside the caches'
// and the heap's figures, so that one line holds all three at one moment.
long long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    long long resident = -1;
    if (!(statm >> pages >> resident)) return -1;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

bool DiagnosticsReport::requested() {
    const char* value = std::getenv("CORVATUNE_DIAGNOSTICS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

DiagnosticsReport::DiagnosticsReport(const AppModel& model, bool countFrames)
    : model_(model), countFrames_(countFrames), fd_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { report(); });
    timer_.start(1000);
}

DiagnosticsReport::~DiagnosticsReport() {
    if (fd_ >= 0) close(fd_);
}

std::string DiagnosticsReport::line() const {
    const EngineSession::Faults faults = model_.session().faults();
    std::string text = "diagnostics late-steps=" + std::to_string(faults.lateSteps) +
                       " resyncs=" + std::to_string(faults.resyncs) +
                       " underruns=" + std::to_string(faults.underruns) +
                       " playing=" + (model_.session().isPlaying() ? "yes" : "no") +
                       " sound-cache-kib=" + std::to_string(model_.session().soundCacheBytes() / 1024) +
                       " heap-free-kib=" + std::to_string(mallinfo2().fordblks / 1024) +
                       " resident-kib=" + std::to_string(residentKiB());
    if (countFrames_) {
        text += " frames=" + std::to_string(FrameStatistics::frames());
        text += " frames-at-ms=" + std::to_string(HostClock::nowNanos() / 1'000'000);
        // Whether the window's pictures and the output analysis run (they stop while it is unseen).
        text += std::string(" visuals=") + (model_.session().visualsActive() ? "yes" : "no");
        text += std::string(" mode=") + (model_.window().shownMode() == PlayerMode::mini ? "mini" : "full");
    }
    // One line per report, whatever the message holds.
    std::string error = model_.window().errorMessage().toStdString();
    for (char& c : error) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text + " error=" + error;
}

void DiagnosticsReport::report() const {
    if (fd_ < 0) return;
    const std::string text = line() + "\n";
    // One write per line, so that a reader never sees half of one.
    [[maybe_unused]] const ssize_t written = write(fd_, text.data(), text.size());
}

}  // namespace corvatune
