#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvatune {

/// A small kernel text file (/proc, /sys) kept open and re-read from its start on every call, so
/// that a reading costs one `pread` and, once the buffer has grown to fit, no allocation.
/// Thread-safety: not thread-safe; one owner calls it.
class ProcFile {
public:
    ProcFile() = default;
    explicit ProcFile(const std::string& path, std::size_t initialBufferBytes = 4096);
    ~ProcFile();
    ProcFile(ProcFile&& other) noexcept;
    ProcFile& operator=(ProcFile&& other) noexcept;
    ProcFile(const ProcFile&) = delete;
    ProcFile& operator=(const ProcFile&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }

    /// The file's whole current text, valid until the next call; nothing when the file could not
    /// be opened or read.
    std::optional<std::string_view> read();

    /// Opens, reads and closes a file once (for figures read a single time).
    static std::optional<std::string> readOnce(const std::string& path);

private:
    int descriptor_ = -1;
    std::vector<char> buffer_;
};

}  // namespace corvatune
