/*
 * Holds one descriptor and one buffer per file and rereads the text from offset 0, growing the
 * buffer until everything fits. The returned view points into that buffer.
 */
#include "platform/ProcFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace corvatune {
namespace {

// Kernel text files are small; anything larger than this is not one of them.
constexpr std::size_t kMaximumBytes = std::size_t{16} << 20;

}  // namespace

ProcFile::ProcFile(const std::string& path, std::size_t initialBufferBytes)
    : descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    // At least one byte, because doubling a size of 0 in `read` would never end.
    if (descriptor_ >= 0) buffer_.resize(initialBufferBytes > 0 ? initialBufferBytes : 1);
}

ProcFile::~ProcFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

ProcFile::ProcFile(ProcFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), buffer_(std::move(other.buffer_)) {}

ProcFile& ProcFile::operator=(ProcFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

std::optional<std::string_view> ProcFile::read() {
    if (descriptor_ < 0) return std::nullopt;
    for (;;) {
        ssize_t got;
        do {
            got = ::pread(descriptor_, buffer_.data(), buffer_.size(), 0);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return std::nullopt;
        const auto length = static_cast<std::size_t>(got);
        // A full buffer may have cut the text short: grow and read again from the start.
        if (length < buffer_.size()) return std::string_view(buffer_.data(), length);
        if (buffer_.size() >= kMaximumBytes) return std::nullopt;
        // A 300-byte text fills a 256-byte buffer, which grows to 512; the second read returns all
        // 300. A text of exactly 256 bytes takes the same extra round.
        buffer_.resize(buffer_.size() * 2);
    }
}

std::optional<std::string> ProcFile::readOnce(const std::string& path) {
    ProcFile file(path, 256);
    const auto text = file.read();
    if (!text) return std::nullopt;
    // Copied because the view points into the local file's buffer, which is gone on return.
    return std::string(*text);
}

}  // namespace corvatune
