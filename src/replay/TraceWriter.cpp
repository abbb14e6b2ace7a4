/*
 * Writes lines through a C stream and latches the first failure: once `fail` has stored a message,
 * `writeLine` refuses more until `open` starts afresh, and `close` reports false.
 */
#include "replay/TraceWriter.h"

#include <cerrno>
#include <cstring>

namespace corvatune {

TraceWriter::~TraceWriter() { close(); }

bool TraceWriter::fail(const std::string& what) {
    if (error_.empty()) error_ = what + ": " + std::strerror(errno);
    return false;
}

bool TraceWriter::open(const std::string& path) {
    close();
    error_.clear();
    path_ = path;
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr || fail("cannot create the file");
}

bool TraceWriter::writeLine(const std::string& line) {
    if (file_ == nullptr || !error_.empty()) return false;
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fputc('\n', file_) == EOF) {
        return fail("cannot write");
    }
    return true;
}

bool TraceWriter::close() {
    if (file_ == nullptr) return error_.empty();
    // Buffered lines may fail only at this flush. The stream is closed even then, so the handle is
    // released on both paths.
    const bool flushed = std::fflush(file_) == 0 || fail("cannot write");
    const bool closed = std::fclose(file_) == 0 || fail("cannot close");
    file_ = nullptr;
    return flushed && closed && error_.empty();
}

}  // namespace corvatune
