#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "replay/TraceFormat.h"

namespace corvatune {

/// Reads a trace line by line from a stream, so a trace of any length takes constant memory,
/// and refuses the first malformed line with its number.
/// Thread-safety: one thread at a time.
class TraceReader {
public:
    /// Longer lines are refused rather than read into memory.
    static constexpr std::size_t kMaxLineBytes = 1 << 20;

    enum class Next { record, end, error };

    explicit TraceReader(std::istream& in) : in_(in) {}

    /// Reads line 1; false when it is missing or not a valid header (see `error`).
    bool readHeader(TraceHeader& header);
    /// Reads the next step or settings change.
    Next next(TraceRecord& record);

    /// Reads a whole trace without keeping it: empty when it is well formed, else the error of
    /// its first malformed line.
    static std::string check(std::istream& in);

    /// "line N: what is wrong", after a failure.
    const std::string& error() const { return error_; }
    std::int64_t lineNumber() const { return lineNumber_; }

private:
    enum class Line { text, end, tooLong };
    Line readLine();
    bool fail(const std::string& message);

    std::istream& in_;
    std::string line_;
    std::int64_t lineNumber_ = 0;
    std::string error_;
};

}  // namespace corvatune
