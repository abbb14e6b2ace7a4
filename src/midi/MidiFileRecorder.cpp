/*
 * Collects the score in memory and writes it out as a complete file, during play if asked and
 * again at the end. Steps and hits go to the score first; a bar line may then trigger a write
 * under the same lock. The first error is kept and stops all later writes, so finish still reports
 * a failure from mid-session.
 */
#include "midi/MidiFileRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace corvatune {

MidiFileRecorder::~MidiFileRecorder() {
    if (fd_ >= 0) ::close(fd_);
}

bool MidiFileRecorder::open(const std::string& path, bool everyBar) {
    std::lock_guard lock(mutex_);
    path_ = path;
    everyBar_ = everyBar;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) error_ = std::strerror(errno);
    return fd_ >= 0;
}

void MidiFileRecorder::stepBegins(const ScoreStep& step) {
    std::lock_guard lock(mutex_);
    score_.stepBegins(step);
    // The score has already counted this step, so a count of 1 means the music has only just
    // begun.
    if (!everyBar_ || step.stepInBar != 0 || score_.steps() <= 1) return;
    constexpr std::size_t kBytesPerBarBetweenWrites = 256 * 1024;
    // After a 600 KiB write the quotient is 2, so the next write waits for the third bar line.
    if (++barsUnwritten_ < 1 + static_cast<int>(lastSize_ / kBytesPerBarBetweenWrites)) return;
    barsUnwritten_ = 0;
    writeLocked();
}

void MidiFileRecorder::hit(const ScoreHit& hit) {
    std::lock_guard lock(mutex_);
    score_.hit(hit);
    notes_ += static_cast<std::int64_t>(midiNotes(hit.sound).size());
}

// The whole file from its start; the file only grows, so what was there is overwritten.
bool MidiFileRecorder::writeLocked() {
    if (fd_ < 0 || !error_.empty()) return false;
    const MidiBytes bytes = score_.fileBytes();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        // An interrupted write moved nothing, so the same offset is tried again.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk.
            error_ = std::strerror(wrote < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0) error_ = std::strerror(errno);
    lastSize_ = bytes.size();
    return error_.empty();
}

bool MidiFileRecorder::finish() {
    std::lock_guard lock(mutex_);
    // With no open file, this repeats the earlier outcome: false after a failed open.
    if (fd_ < 0) return error_.empty();
    writeLocked();
    if (::close(fd_) != 0 && error_.empty()) error_ = std::strerror(errno);
    fd_ = -1;
    return error_.empty();
}

void MidiFileRecorder::discard() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!path_.empty()) std::remove(path_.c_str());
}

std::string MidiFileRecorder::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::int64_t MidiFileRecorder::notes() const {
    std::lock_guard lock(mutex_);
    return notes_;
}

}  // namespace corvatune
