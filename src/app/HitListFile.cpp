/*
 * Writes hits to a JSON Lines file and remembers in failed_ whether a write fell short, so that
 * the caller learns of it from close and not at each hit.
 */
#include "app/HitListFile.h"

namespace corvatune {

HitListFile::~HitListFile() {
    if (file_ != nullptr) std::fclose(file_);
}

bool HitListFile::open(const std::string& path) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void HitListFile::write(const ReplayHit& hit) {
    if (file_ == nullptr) return;
    const std::string line = encodeReplayHit(hit) + "\n";
    // After the first short write the || skips fwrite, so no later hit is appended behind a
    // damaged line.
    failed_ = failed_ || std::fwrite(line.data(), 1, line.size(), file_) != line.size();
}

// step_ starts at -1, so the hits of the first step carry step 0.
void HitListFile::stepBegins(const ScoreStep&) { ++step_; }

void HitListFile::hit(const ScoreHit& hit) {
    write(ReplayHit{step_, hit.time, hit.voice, hit.velocity, hit.sound.text()});
}

bool HitListFile::close() {
    if (file_ == nullptr) return true;
    const bool ok = !failed_ && std::fflush(file_) == 0 && std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

void HitListFile::discard() {
    close();
    if (!path_.empty()) std::remove(path_.c_str());
}

}  // namespace corvatune
